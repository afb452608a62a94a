//! Runs the selected checks and tells what became of each. The one place
//! that decides what a skip means: under `CI=true` it fails the run, so
//! that a machine that lacks a tool cannot pass by running less.

use std::path::Path;
use std::time::Instant;

use crate::check::{failed, Check, Problem, Toolchain};
use crate::ctx::Ctx;
use crate::toolchain;

/// One run of one check, on one toolchain.
struct Run<'a> {
    check: &'a Check,
    /// `None`: the active toolchain.
    toolchain: Option<String>,
    title: String,
}

enum Verdict {
    Passed,
    Failed(String),
    Skipped(String),
}

/// The runs of `check`: one on each toolchain it asks for that is a release
/// of its own. A toolchain that cannot be had becomes a skipped run.
fn runs_of<'a>(
    check: &'a Check,
    root: &Path,
    active: &str,
) -> Vec<Result<Run<'a>, (String, Problem)>> {
    let other = |toolchain: Result<String, Problem>,
                 why: &str|
     -> Option<Result<Run<'a>, (String, Problem)>> {
        let title = format!("{} ({why})", check.name);
        let name = match toolchain {
            Ok(name) => name,
            Err(problem) => return Some(Err((title, problem))),
        };
        match toolchain::release(Some(&name)) {
            Ok(release) if !toolchain::is_release_of(&release, &name) => Some(Err((
                title,
                failed(format!(
                    "the toolchain named {name} is {release}: rustup toolchain uninstall {name} && rustup toolchain install {name}"
                )),
            ))),
            // The active toolchain is that release: its run covers it.
            Ok(release) if release == active => None,
            Ok(release) => Some(Ok(Run {
                check,
                toolchain: Some(name),
                title: format!("{} ({why}: {})", check.name, short(&release)),
            })),
            Err(problem) => Some(Err((title, problem))),
        }
    };
    let active_run = || {
        Ok(Run {
            check,
            toolchain: None,
            title: check.name.to_string(),
        })
    };
    match check.toolchain {
        Toolchain::Active => vec![active_run()],
        Toolchain::Pinned => {
            vec![other(toolchain::pinned(root), "pinned").unwrap_or_else(active_run)]
        }
        Toolchain::ActiveAndStable => {
            let mut runs = vec![active_run()];
            runs.extend(other(Ok("stable".into()), "newest stable"));
            runs
        }
    }
}

/// `rustc 1.100.1 (20ddd0171 2026-11-25)` as `rustc 1.100.1`.
fn short(release: &str) -> String {
    release.split(" (").next().unwrap_or(release).to_string()
}

fn execute(run: &Run, root: &Path, ci: bool) -> Verdict {
    let ctx = match Ctx::new(root, ci, run.toolchain.clone(), run.check.name) {
        Ok(ctx) => ctx,
        Err(error) => return Verdict::Failed(format!("cannot make a scratch directory: {error}")),
    };
    let absent: Vec<String> = run
        .check
        .needs
        .iter()
        .filter(|tool| !(tool.probe)(&ctx))
        .map(|tool| format!("{} not found: {}", tool.name, tool.install))
        .collect();
    let verdict = if !absent.is_empty() {
        Verdict::Skipped(absent.join("; "))
    } else {
        match (run.check.run)(&ctx) {
            Ok(()) => Verdict::Passed,
            Err(Problem::Failed(why)) => Verdict::Failed(why),
            Err(Problem::Missing(why)) => Verdict::Skipped(why),
        }
    };
    ctx.remove_scratch();
    verdict
}

/// Runs `checks` in order; true if none failed. The last line is
/// `checks: N passed, N failed, N skipped`.
pub fn run_all(checks: &[&Check], root: &Path, ci: bool) -> bool {
    let active = match toolchain::release(None) {
        Ok(release) => release,
        Err(problem) => {
            eprintln!("xtask: no active Rust toolchain: {problem:?}");
            return false;
        }
    };
    let named = |toolchain: Result<String, Problem>| match toolchain {
        Ok(release) if release == active => "the active one".to_string(),
        Ok(release) => short(&release),
        Err(problem) => problem.why().to_string(),
    };
    let pinned = toolchain::pinned(root).and_then(|pin| toolchain::release(Some(&pin)));
    let stable = toolchain::release(Some("stable"));
    println!(
        "checks on {active}; pinned: {}; newest stable: {}{}",
        named(pinned),
        named(stable),
        if ci { "; CI=true: a skip fails" } else { "" }
    );
    let (mut passed, mut failures, mut skips) = (0, Vec::new(), Vec::new());
    let mut group_times: Vec<(&str, f64)> = Vec::new();
    let started = Instant::now();
    for check in checks {
        for run in runs_of(check, root, &active) {
            let start = Instant::now();
            let (title, verdict) = match run {
                Ok(run) => {
                    println!("\n==> {} [{}]", run.title, check.group);
                    let verdict = execute(&run, root, ci);
                    (run.title, verdict)
                }
                Err((title, problem)) => {
                    println!("\n==> {title} [{}]", check.group);
                    let verdict = match problem {
                        Problem::Failed(why) => Verdict::Failed(why),
                        Problem::Missing(why) => Verdict::Skipped(why),
                    };
                    (title, verdict)
                }
            };
            let seconds = start.elapsed().as_secs_f64();
            match verdict {
                Verdict::Passed => {
                    println!("    ok ({seconds:.0} s)");
                    passed += 1;
                }
                Verdict::Failed(why) => {
                    println!("    FAILED ({seconds:.0} s): {why}");
                    failures.push(title);
                }
                Verdict::Skipped(why) if ci => {
                    println!("    skipped, and CI=true counts a skip as a failure: {why}");
                    failures.push(format!("{title} (skipped under CI=true: {why})"));
                }
                Verdict::Skipped(why) => {
                    println!("    skipped: {why}");
                    skips.push(format!("{title} ({why})"));
                }
            }
            match group_times
                .iter_mut()
                .find(|(group, _)| *group == check.group)
            {
                Some((_, total)) => *total += seconds,
                None => group_times.push((check.group, seconds)),
            }
        }
    }
    println!();
    let times: Vec<String> = group_times
        .iter()
        .map(|(group, seconds)| format!("{group} {seconds:.0} s"))
        .collect();
    println!(
        "time: {:.0} s; by group: {}",
        started.elapsed().as_secs_f64(),
        times.join(", ")
    );
    for title in &failures {
        println!("FAILED: {title}");
    }
    for title in &skips {
        println!("SKIPPED: {title}");
    }
    println!(
        "checks: {passed} passed, {} failed, {} skipped",
        failures.len(),
        skips.len()
    );
    failures.is_empty()
}
