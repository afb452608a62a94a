//! The repository's own files: the hosted workflow, which only the hosting
//! service runs, and the bench's README section.

use std::path::PathBuf;

use crate::check::{ensure, failed, Check, Outcome, Toolchain};
use crate::ctx::Ctx;
use crate::process::{capture, legacy_script, output, quoted};
use crate::tools::{answers, go_bin, ACTIONLINT, PYTHON3, SHELLCHECK};

const WORKFLOW: &str = ".github/workflows/ci.yml";

/// Breaks of ci.yml, each in one place, that actionlint must reject with
/// its rule: (rule, text, replacement).
const MUST_REJECT: &[(&str, &str, &str)] = &[
    // A matrix key that the matrix does not define.
    ("expression", "matrix.rust ==", "matrix.rustc =="),
    // An unquoted expansion in a script.
    ("shellcheck", "\"$HOME/.cargo/bin\"", "$HOME/.cargo/bin"),
    // An input that the action does not take.
    ("action", "go-version:", "go_version:"),
];

fn actionlint() -> PathBuf {
    if answers("actionlint", &["-version"]) {
        PathBuf::from("actionlint")
    } else {
        go_bin("actionlint").unwrap_or_else(|| PathBuf::from("actionlint"))
    }
}

/// actionlint, which hands every `run:` script to shellcheck, passes the
/// workflow, and rejects each copy broken in one place with that break's
/// rule: a linter that passed everything would fail here.
fn lint_workflow(ctx: &Ctx) -> Outcome {
    let actionlint = actionlint();
    let lint = |file: &std::path::Path| {
        let mut command = ctx.command(&actionlint);
        command
            .args(["-no-color", "-shellcheck", "shellcheck"])
            .arg(file);
        command
    };
    output(&mut lint(&ctx.path(WORKFLOW)))?;
    println!("    no findings in {WORKFLOW}");
    let workflow = std::fs::read_to_string(ctx.path(WORKFLOW))?;
    for (rule, text, replacement) in MUST_REJECT {
        ensure(workflow.contains(text), || {
            format!(
                "the {rule} case's text {text:?} is no longer in {WORKFLOW}: give it one that is"
            )
        })?;
        let copy = ctx.fresh_dir(rule)?.join("ci.yml");
        std::fs::write(&copy, workflow.replacen(text, replacement, 1))?;
        let result = capture(&mut lint(&copy))?;
        let found = String::from_utf8_lossy(&result.stdout).into_owned();
        let finding = found
            .lines()
            .find(|line| line.contains(&format!("[{rule}]")));
        // 1 is "problems found"; 2 and 3 are actionlint's own failures.
        match (result.status.code(), finding) {
            (Some(1), Some(line)) => println!("    rejected with {text:?} as {replacement:?}: {line}"),
            (code, _) => {
                return Err(failed(format!(
                    "{WORKFLOW} with {text:?} as {replacement:?}: actionlint exited {code:?} without a [{rule}] finding:\n{}{}",
                    quoted(&found),
                    quoted(&String::from_utf8_lossy(&result.stderr))
                )))
            }
        }
    }
    Ok(())
}

pub const CHECKS: &[Check] = &[
    Check {
        name: "workflow-lint",
        group: "repo",
        about: "actionlint and shellcheck pass the hosted workflow, and reject three copies broken in one place each",
        needs: &[&ACTIONLINT, &SHELLCHECK],
        toolchain: Toolchain::Active,
        run: lint_workflow,
    },
    Check {
        name: "bench-readme",
        group: "repo",
        about: "the README's benchmark section is what bench/results/results.json makes (no timing)",
        needs: &[&PYTHON3],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "bench/run", &["--readme-check"]),
    },
];
