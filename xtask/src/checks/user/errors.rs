//! The derive's errors where its users see them: at the items they are
//! about in crates of each edition, and the compiler's suggested fix for
//! one of them applied as an editor applies it.
//!
//! A source line `// error: MESSAGE` expects one error with that message
//! whose primary span starts on the line below; any error not expected so
//! fails too.

use std::path::{Path, PathBuf};

use cargo_metadata::diagnostic::{Diagnostic, DiagnosticLevel, DiagnosticSpan};

use super::{all_of, compat_cargo, compat_target, manifest_at, read, write};
use crate::cargo_json::{diagnostics, messages, primary_span};
use crate::check::{ensure, failed, Outcome, Problem};
use crate::ctx::Ctx;
use crate::files::copy_tree;
use crate::process::{capture, output};

/// An error a source expects: in the file of that name, on that line.
#[derive(PartialEq, Eq, PartialOrd, Ord, Clone, Debug)]
struct Expected {
    file: String,
    line: usize,
    message: String,
}

fn file_name(path: &str) -> String {
    Path::new(path)
        .file_name()
        .map(|name| name.to_string_lossy().into_owned())
        .unwrap_or_else(|| path.to_string())
}

/// The `// error:` lines of `sources`, each once.
fn expected_in(sources: &[PathBuf]) -> Result<Vec<Expected>, Problem> {
    let mut expected = Vec::new();
    for path in sources {
        let text = read(path)?;
        let file = file_name(&path.to_string_lossy());
        for (index, line) in text.lines().enumerate() {
            if let Some(message) = line.trim_start().strip_prefix("// error: ") {
                expected.push(Expected {
                    file: file.clone(),
                    // Line numbers count from 1, and the error is on the next.
                    line: index + 2,
                    message: message.to_string(),
                });
            }
        }
    }
    expected.sort();
    expected.dedup();
    ensure(!expected.is_empty(), || {
        format!("no `// error:` line in {sources:?}")
    })?;
    Ok(expected)
}

fn is_error(diagnostic: &Diagnostic) -> bool {
    matches!(diagnostic.level, DiagnosticLevel::Error)
        && !diagnostic.message.starts_with("aborting due to")
}

/// What differs between the errors `expected` and those reported: each
/// expected one not reported, and each reported one not expected, as the
/// compiler rendered it. `None` when they are the same.
fn mismatches<'a>(
    expected: &[Expected],
    reported: impl Iterator<Item = &'a Diagnostic>,
) -> Option<String> {
    let mut seen = vec![false; expected.len()];
    let mut report = String::new();
    for diagnostic in reported.filter(|diagnostic| is_error(diagnostic)) {
        let key = primary_span(diagnostic).map(|span| Expected {
            file: file_name(&span.file_name),
            line: span.line_start,
            message: diagnostic.message.clone(),
        });
        match key.and_then(|key| expected.iter().position(|e| *e == key)) {
            Some(at) if !seen[at] => seen[at] = true,
            _ => {
                report.push_str("not expected:\n");
                let rendered = diagnostic
                    .rendered
                    .as_deref()
                    .unwrap_or(&diagnostic.message);
                for line in rendered.trim_end().lines() {
                    report.push_str(&format!("    | {line}\n"));
                }
            }
        }
    }
    for (expected, seen) in expected.iter().zip(&seen) {
        if !seen {
            report.push_str(&format!(
                "not reported: {}:{}: {}\n",
                expected.file, expected.line, expected.message
            ));
        }
    }
    (!report.is_empty()).then_some(report)
}

/// Cargo's own complaints, without the line that says the crate did not
/// compile, which a build of rejected items always ends with.
fn cargo_stderr(stderr: &[u8]) -> String {
    String::from_utf8_lossy(stderr)
        .lines()
        .filter(|line| !line.starts_with("error: could not compile"))
        .map(|line| format!("    | {line}\n"))
        .collect()
}

/// The derive's own errors at the items they are about, in a crate of each
/// edition (tests/diagnostics has them for 2021). Each crate's two binaries
/// hold the errors of expansion and of name resolution: the compiler
/// reports no resolution error after an expansion error.
pub fn edition_errors(ctx: &Ctx) -> Outcome {
    let sources =
        ["rejected.rs", "unresolved.rs"].map(|name| ctx.path("compat/edition_errors").join(name));
    let expected = expected_in(&sources)?;
    let mut failures = Vec::new();
    for edition in ["2015", "2018", "2024"] {
        let package = format!("lorewrit-compat-edition-errors-{edition}");
        let build = capture(compat_cargo(ctx).args([
            "check",
            "-q",
            "--locked",
            "--keep-going",
            "--message-format=json",
            "-p",
            &package,
        ]))?;
        let messages = messages(&String::from_utf8_lossy(&build.stdout));
        if let Some(report) = mismatches(&expected, diagnostics(&messages)) {
            failures.push(format!(
                "edition {edition}:\n{report}{}",
                cargo_stderr(&build.stderr)
            ));
        }
    }
    all_of(failures)
}

/// Applies to the file at `path`, in place, every replacement that the
/// errors among `reported` suggest for it, as an editor's quick fix would,
/// whatever their applicability; says what each did. Fails if none
/// suggests one.
fn apply_suggestions<'a>(
    path: &Path,
    reported: impl Iterator<Item = &'a Diagnostic>,
) -> Result<Vec<String>, Problem> {
    fn suggestions<'a>(diagnostic: &'a Diagnostic, into: &mut Vec<&'a DiagnosticSpan>) {
        for child in &diagnostic.children {
            into.extend(
                child
                    .spans
                    .iter()
                    .filter(|span| span.suggested_replacement.is_some()),
            );
            suggestions(child, into);
        }
    }
    let name = file_name(&path.to_string_lossy());
    let mut edits = Vec::new();
    for diagnostic in reported.filter(|diagnostic| is_error(diagnostic)) {
        suggestions(diagnostic, &mut edits);
    }
    edits.retain(|span| file_name(&span.file_name) == name);
    ensure(!edits.is_empty(), || {
        format!("no error suggests a replacement in {}", path.display())
    })?;
    edits.sort_by_key(|span| std::cmp::Reverse(span.byte_start));
    let mut source = std::fs::read(path)?;
    let mut said = Vec::new();
    for span in edits {
        let (start, end) = (span.byte_start as usize, span.byte_end as usize);
        let replacement = span.suggested_replacement.as_deref().unwrap_or_default();
        let old = source.get(start..end).ok_or_else(|| {
            failed(format!(
                "a suggestion's span {start}..{end} is outside {name}"
            ))
        })?;
        said.push(format!(
            "line {}: {:?} becomes {replacement:?}",
            span.line_start,
            String::from_utf8_lossy(old)
        ));
        source.splice(start..end, replacement.bytes());
    }
    std::fs::write(path, source)?;
    Ok(said)
}

/// compat/quick_fix's two binaries, each with a misspelt placeholder that
/// the compiler reports where its `// error:` line says, and the compiler's
/// suggestion applied to a copy: the override's then names the field and
/// prints it; the doc comment is gone in favour of the name, as the
/// compiler can only mark the comment whole, and the binary no longer
/// builds.
pub fn quick_fix(ctx: &Ctx) -> Outcome {
    let dir = ctx.fresh_dir("quick-fix")?;
    copy_tree(&ctx.path("compat/quick_fix"), &dir)?;
    let manifest = dir.join("Cargo.toml");
    write(&manifest, &manifest_at(ctx, &read(&manifest)?, "../..")?)?;
    let cargo = |args: &[&str]| {
        let mut cargo = ctx.cargo();
        cargo
            .current_dir(&dir)
            .env("CARGO_TARGET_DIR", compat_target(ctx))
            .args(args);
        cargo
    };
    let mut failures = Vec::new();
    let mut fixes = Vec::new();
    for bin in ["override", "doc"] {
        let source = dir.join(format!("src/bin/{bin}.rs"));
        let build = capture(&mut cargo(&[
            "check",
            "-q",
            "--locked",
            "--message-format=json",
            "--bin",
            bin,
        ]))?;
        let messages = messages(&String::from_utf8_lossy(&build.stdout));
        if let Some(report) = mismatches(
            &expected_in(std::slice::from_ref(&source))?,
            diagnostics(&messages),
        ) {
            return all_of(vec![format!(
                "{bin}:\n{report}{}",
                cargo_stderr(&build.stderr)
            )]);
        }
        for said in apply_suggestions(&source, diagnostics(&messages))? {
            fixes.push(format!("{bin}: {said}"));
        }
    }
    let fixed = read(&dir.join("src/bin/override.rs"))?;
    if !fixed
        .lines()
        .any(|line| line == "    #[lorewrit(\"cannot read `{path}`\")]")
    {
        failures.push("the fix did not make the override name the field".to_string());
    }
    match output(&mut cargo(&["run", "-q", "--locked", "--bin", "override"])) {
        Ok(printed) if printed == "cannot read `a.txt`\n" => {}
        Ok(printed) => failures.push(format!(
            "the fixed override prints {printed:?}, not the field"
        )),
        Err(problem) => failures.push(format!("the fixed override: {}", problem.why())),
    }
    let doc = read(&dir.join("src/bin/doc.rs"))?;
    if doc.contains("///") || !doc.lines().any(|line| line == "    path") {
        failures.push(
            "the doc comment's fix did something else than replace the comment with the name"
                .to_string(),
        );
    }
    if capture(&mut cargo(&["check", "-q", "--locked", "--bin", "doc"]))?
        .status
        .success()
    {
        failures.push("the doc comment's fix builds".to_string());
    }
    if !failures.is_empty() {
        failures.push(format!("the fixes applied:\n    {}", fixes.join("\n    ")));
    }
    all_of(failures)
}
