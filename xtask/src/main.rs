//! `cargo xtask test [CHECK|GROUP...]` runs the checks, all of them by
//! default; `cargo xtask list` names them; `cargo xtask readme` writes the
//! README's table of them. `cargo xtask outdiff` compares the core's output
//! with another commit's; `cargo xtask weigh-core` measures the core's
//! sources for build.sh; `cargo xtask ra-dump LIB OUT FILE...` writes what
//! rust-analyzer's proc-macro server expands the items of FILEs to.

use std::path::PathBuf;
use std::process::ExitCode;

use xtask::check::Check;
use xtask::{checks, outdiff, readme, runner, weigh_core};

const USAGE: &str = "usage: cargo xtask test [CHECK|GROUP...] | list | readme
       cargo xtask outdiff BASE [NEW] [--show N] [--max-files N] [--keep DIR]
       cargo xtask weigh-core [RUNS]
       cargo xtask ra-dump LIB OUT FILE...
       cargo xtask pin";

fn root() -> PathBuf {
    // xtask/ sits in the repository's root.
    PathBuf::from(env!("CARGO_MANIFEST_DIR"))
        .parent()
        .expect("xtask has a parent")
        .to_path_buf()
}

/// The checks that `names` select, each a check's name or a group's, in
/// the registry's order; or the names that select nothing.
fn select(all: &[&'static Check], names: &[String]) -> Result<Vec<&'static Check>, Vec<String>> {
    let unknown: Vec<String> = names
        .iter()
        .filter(|name| {
            !all.iter()
                .any(|check| check.name == *name || check.group == *name)
        })
        .cloned()
        .collect();
    if !unknown.is_empty() {
        return Err(unknown);
    }
    Ok(all
        .iter()
        .copied()
        .filter(|check| {
            names.is_empty()
                || names
                    .iter()
                    .any(|name| check.name == name || check.group == name)
        })
        .collect())
}

fn main() -> ExitCode {
    let args: Vec<String> = std::env::args().skip(1).collect();
    let all = checks::all();
    match args.first().map(String::as_str) {
        Some("test") => match select(&all, &args[1..]) {
            Ok(selected) => {
                let ci = std::env::var("CI").is_ok_and(|value| value == "true");
                if runner::run_all(&selected, &root(), ci) {
                    ExitCode::SUCCESS
                } else {
                    ExitCode::FAILURE
                }
            }
            Err(unknown) => {
                eprintln!(
                    "xtask: no check or group is named {}; `cargo xtask list` names them",
                    unknown.join(", ")
                );
                ExitCode::from(2)
            }
        },
        Some("list") if args.len() == 1 => {
            for check in &all {
                let needs: Vec<&str> = check.needs.iter().map(|tool| tool.name).collect();
                let needs = if needs.is_empty() {
                    "-".to_string()
                } else {
                    needs.join(", ")
                };
                println!(
                    "{:<12} {:<22} {:?}, needs {needs}: {}",
                    check.group, check.name, check.toolchain, check.about
                );
            }
            ExitCode::SUCCESS
        }
        Some("outdiff") => outdiff::main(&root(), &args[1..]),
        Some("weigh-core") => weigh_core::main(&root(), &args[1..]),
        Some("ra-dump") if args.len() >= 3 => {
            let files: Vec<PathBuf> = args[3..].iter().map(PathBuf::from).collect();
            match xtask::proc_macro_server::dump(args[1].as_ref(), args[2].as_ref(), &files) {
                Ok(count) => {
                    println!("ra-dump: {count} expansions written to {}", args[2]);
                    ExitCode::SUCCESS
                }
                Err(problem) => {
                    eprintln!("ra-dump: {problem:?}");
                    ExitCode::FAILURE
                }
            }
        }
        // For .ci/run, which installs it: the pin is read here alone.
        Some("pin") if args.len() == 1 => match xtask::toolchain::pinned(&root()) {
            Ok(pin) => {
                println!("{pin}");
                ExitCode::SUCCESS
            }
            Err(problem) => {
                eprintln!("xtask: {problem:?}");
                ExitCode::FAILURE
            }
        },
        Some("readme") if args.len() == 1 => {
            let path = root().join("README.md");
            let text = std::fs::read_to_string(&path).expect("README.md is readable");
            match readme::with_table(&text, &readme::table(&all)) {
                Some(updated) => {
                    std::fs::write(&path, updated).expect("README.md is writable");
                    ExitCode::SUCCESS
                }
                None => {
                    eprintln!("xtask: README.md has no `{}` section", readme::BEGIN);
                    ExitCode::FAILURE
                }
            }
        }
        _ => {
            eprintln!("{USAGE}");
            ExitCode::from(2)
        }
    }
}
