//! The examples of the derive's documentation that use thiserror, which the
//! doctests cannot depend on: its `rust,ignore` blocks, built and run as
//! they stand there and compared with what the documentation shows after
//! each.
//!
//! The fenced block right after an example, if it is `text`, says what the
//! example gives: when it starts with an error and its code
//! (`error[E0119]: `), the errors it fails to build with (its lines that
//! start with `error`, each the first line of an error the compiler
//! reports), or else what it prints. An example followed by no `text` block
//! must build, and run if it has a `main`. Every example that builds
//! without features also builds with each feature that the examples name,
//! and with all of them, as a crate with those features would. Each is
//! built with thiserror 2 and with thiserror 1.

use std::path::PathBuf;

use cargo_metadata::diagnostic::DiagnosticLevel;
use cargo_metadata::Message;

use super::{compat_target, lorewrit_dependency, write};
use crate::cargo_json::{diagnostics, messages};
use crate::check::{ensure, failed, Outcome, Problem};
use crate::ctx::Ctx;
use crate::diff::diff;
use crate::docs::derive_docs;
use crate::markdown::fenced_blocks;
use crate::process::capture;

const NAME: &str = "lorewrit-compat-thiserror";
/// The major versions of thiserror that the examples are built with: the
/// documentation says that both work.
const MAJORS: [&str; 2] = ["2", "1"];
/// Pins both thiserrors and the build dependencies; without it the check
/// writes a new one there.
const LOCK: &str = "compat/thiserror/Cargo.lock";

struct Example {
    code: String,
    /// The `text` block after it.
    shown: Option<String>,
}

impl Example {
    fn has_main(&self) -> bool {
        self.code.lines().any(|line| line.starts_with("fn main()"))
    }

    /// What a reader calls it: its number and the types it declares.
    fn called(&self, number: usize) -> String {
        let types: Vec<&str> = self
            .code
            .lines()
            .filter_map(|line| {
                let line = line.strip_prefix("pub ").unwrap_or(line);
                let rest = line
                    .strip_prefix("struct ")
                    .or_else(|| line.strip_prefix("enum "))?;
                let end = rest
                    .find(|c: char| !(c.is_alphanumeric() || c == '_'))
                    .unwrap_or(rest.len());
                Some(&rest[..end])
            })
            .collect();
        format!("example {number} (`{}`)", types.join("`, `"))
    }

    /// The errors it is shown failing with, if it is.
    fn shown_errors(&self) -> Option<Vec<String>> {
        let shown = self.shown.as_deref()?;
        let code = shown.strip_prefix("error[E")?;
        let digits = code.get(..4)?;
        if !(digits.bytes().all(|b| b.is_ascii_digit()) && code[4..].starts_with("]: ")) {
            return None;
        }
        Some(
            shown
                .lines()
                .filter(|line| line.starts_with("error"))
                .map(String::from)
                .collect(),
        )
    }
}

/// The names in `feature = "NAME"` in `code`, sorted, each once.
fn features_named(code: &str) -> Vec<String> {
    let mut names = Vec::new();
    let mut rest = code;
    while let Some(at) = rest.find("feature") {
        rest = &rest[at + "feature".len()..];
        let after = rest.trim_start();
        let Some(value) = after.strip_prefix('=') else {
            continue;
        };
        let Some(value) = value.trim_start().strip_prefix('"') else {
            continue;
        };
        if let Some(end) = value.find('"') {
            names.push(value[..end].to_string());
        }
    }
    names.sort();
    names.dedup();
    names
}

/// What a build reported: the first line of each error, and the binary it
/// wrote.
struct Build {
    success: bool,
    errors: Vec<String>,
    executable: Option<PathBuf>,
}

fn build(ctx: &Ctx, dir: &std::path::Path, locked: bool, args: &[&str]) -> Result<Build, Problem> {
    let mut cargo = ctx.cargo();
    cargo
        .current_dir(dir)
        .env("CARGO_TARGET_DIR", compat_target(ctx))
        .args(["build", "-q", "--message-format=json"])
        .args(args);
    if locked {
        cargo.arg("--locked");
    }
    let result = capture(&mut cargo)?;
    let messages = messages(&String::from_utf8_lossy(&result.stdout));
    let errors = diagnostics(&messages)
        .filter(|d| matches!(d.level, DiagnosticLevel::Error))
        .filter(|d| !d.message.starts_with("aborting due to"))
        .map(|d| {
            let rendered = d.rendered.as_deref().unwrap_or(&d.message);
            rendered.lines().next().unwrap_or_default().to_string()
        })
        .collect();
    let executable = messages.iter().find_map(|message| match message {
        Message::CompilerArtifact(artifact) => artifact.executable.clone().map(PathBuf::from),
        _ => None,
    });
    let mut errors: Vec<String> = errors;
    if !result.status.success() && errors.is_empty() {
        errors.push(String::from_utf8_lossy(&result.stderr).trim().to_string());
    }
    Ok(Build {
        success: result.status.success(),
        errors,
        executable,
    })
}

pub fn examples(ctx: &Ctx) -> Outcome {
    let docs = derive_docs(&ctx.root)?;
    let blocks = fenced_blocks(&docs);
    let examples: Vec<Example> = blocks
        .iter()
        .enumerate()
        .filter(|(_, block)| block.info == "rust,ignore")
        .map(|(index, block)| Example {
            code: block.text(),
            shown: blocks
                .get(index + 1)
                .filter(|next| next.info == "text")
                .map(|next| next.text()),
        })
        .collect();
    ensure(!examples.is_empty(), || {
        "the derive's documentation has no `rust,ignore` example".into()
    })?;
    let features = features_named(
        &examples
            .iter()
            .map(|example| example.code.as_str())
            .collect::<String>(),
    );

    // One workspace, so that one lock file pins both thiserrors; each
    // crate's binaries are named for it, as the two share a target directory.
    let dir = ctx.fresh_dir("thiserror")?;
    let members: Vec<String> = MAJORS
        .iter()
        .map(|major| format!("thiserror{major}"))
        .collect();
    write(
        &dir.join("Cargo.toml"),
        &format!(
            "[workspace]\nmembers = [{}]\nresolver = \"2\"\n",
            members
                .iter()
                .map(|member| format!("\"{member}\""))
                .collect::<Vec<_>>()
                .join(", ")
        ),
    )?;
    for (major, member) in MAJORS.iter().zip(&members) {
        let mut manifest = vec![
            "[package]".to_string(),
            format!("name = \"{NAME}{major}\""),
            "version = \"0.0.0\"".into(),
            "edition = \"2021\"".into(),
            "publish = false".into(),
            String::new(),
            "[dependencies]".into(),
            lorewrit_dependency(ctx),
            format!("thiserror = \"{major}\""),
            String::new(),
            "[features]".into(),
        ];
        manifest.extend(features.iter().map(|name| format!("\"{name}\" = []")));
        manifest.push(String::new());
        write(&dir.join(member).join("Cargo.toml"), &manifest.join("\n"))?;
        for (index, example) in examples.iter().enumerate() {
            let mut code = example.code.clone();
            if !example.has_main() {
                code.push_str("\nfn main() {}\n");
            }
            let bin = format!("src/bin/{member}-example{}.rs", index + 1);
            write(&dir.join(member).join(bin), &code)?;
        }
    }
    let lock = ctx.path(LOCK);
    let locked = lock.is_file();
    if locked {
        std::fs::copy(&lock, dir.join("Cargo.lock"))?;
    }

    let mut failures = Vec::new();
    let mut built = Vec::new();
    for (major, member) in MAJORS.iter().zip(&members) {
        let package = format!("{NAME}{major}");
        for (index, example) in examples.iter().enumerate() {
            let bin = format!("{member}-example{}", index + 1);
            let called = format!("{} with thiserror {major}", example.called(index + 1));
            let result = build(ctx, &dir, locked, &["-p", &package, "--bin", &bin])?;
            if let Some(expected) = example.shown_errors() {
                if result.success || result.errors != expected {
                    failures.push(format!(
                        "{called} should fail with {expected:?}; the compiler reported {:?}",
                        result.errors
                    ));
                }
                continue;
            }
            if !result.success {
                failures.push(format!("{called} does not build: {:?}", result.errors));
                continue;
            }
            built.push((package.clone(), bin));
            if !example.has_main() {
                continue;
            }
            let executable = result
                .executable
                .ok_or_else(|| failed(format!("cargo named no binary it built for {called}")))?;
            let run = capture(&mut std::process::Command::new(&executable))?;
            let printed = String::from_utf8_lossy(&run.stdout).into_owned();
            let differs = example
                .shown
                .as_deref()
                .and_then(|shown| diff("the documentation", shown, "what it printed", &printed));
            if !run.status.success() || differs.is_some() {
                failures.push(format!(
                    "{called} exited with {} and printed something else than the documentation shows:\n{}",
                    run.status,
                    differs.unwrap_or_else(|| printed.clone())
                ));
            }
        }
    }
    if !locked {
        std::fs::copy(dir.join("Cargo.lock"), &lock)?;
        println!("    wrote {LOCK}");
    }

    let mut sets: Vec<Vec<String>> = features.iter().map(|name| vec![name.clone()]).collect();
    if features.len() > 1 {
        sets.push(features.clone());
    }
    for chosen in &sets {
        for (package, bin) in &built {
            let result = build(
                ctx,
                &dir,
                locked,
                &["-p", package, "--bin", bin, "--features", &chosen.join(",")],
            )?;
            if !result.success {
                failures.push(format!(
                    "{bin} does not build with features {chosen:?}: {:?}",
                    result.errors
                ));
            }
        }
    }
    println!(
        "    {} examples with thiserror {}: {} of {} build; features tried: {sets:?}",
        examples.len(),
        MAJORS.join(" and "),
        built.len(),
        examples.len() * MAJORS.len()
    );
    super::all_of(failures)
}

#[cfg(test)]
mod tests {
    use super::{features_named, Example};

    #[test]
    fn the_features_an_example_names() {
        let code = "#[cfg(feature = \"rustls\")]\n#[cfg(any(feature=\"native-tls\", feature = \"rustls\"))]\n// a feature of the text\n";
        assert_eq!(features_named(code), ["native-tls", "rustls"]);
    }

    #[test]
    fn shown_errors_only_after_an_error_code() {
        let example = |shown: &str| Example {
            code: "pub enum E {}\nstruct F;\n".into(),
            shown: Some(shown.into()),
        };
        assert_eq!(
            example("error[E0119]: conflicting\n  note\nerror: aborting\n").shown_errors(),
            Some(vec![
                "error[E0119]: conflicting".into(),
                "error: aborting".into()
            ])
        );
        assert_eq!(example("error: printed\n").shown_errors(), None);
        assert_eq!(example("error[E01]: short\n").shown_errors(), None);
        assert_eq!(example("x").called(3), "example 3 (`E`, `F`)");
    }
}
