//! rust-analyzer shows each of the derive's errors where rustc reports it:
//! at the item, variant or text it is about, not at the derive. Each crate
//! of compat/ra_diagnostics declares errors.rs, whose `//@` lines say where
//! each error goes (errors.rs says how to read them). cargo's messages give
//! rustc's errors; a language-server session gives the editor's, with the
//! derive built by cargo and expanded by the toolchain's proc-macro server,
//! as in an editor.
//!
//! What is compared is where each error is (lines and byte columns of the
//! fixture) and the derive's own message, which both tools pass on as the
//! derive gave it; no wording of rustc's or rust-analyzer's is read.

use std::path::{Path, PathBuf};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::time::{Duration, Instant};

use cargo_metadata::diagnostic::{Diagnostic, DiagnosticLevel, DiagnosticSpan};
use serde_json::{json, Value};

use crate::cargo_json;
use crate::check::{failed, Outcome, Problem};
use crate::ctx::Ctx;
use crate::lsp::{uri, Session};
use crate::process::capture;

const FIXTURE: &str = "compat/ra_diagnostics/errors.rs";
const TOOLS: [Tool; 2] = [Tool::Rustc, Tool::RustAnalyzer];
/// How long rust-analyzer may take to load a crate and the derive.
const LOAD_LIMIT: Duration = Duration::from_secs(300);

#[derive(Clone, Copy, PartialEq, Eq, Debug)]
enum Tool {
    Rustc,
    RustAnalyzer,
}

impl Tool {
    fn name(self) -> &'static str {
        match self {
            Tool::Rustc => "rustc",
            Tool::RustAnalyzer => "rust-analyzer",
        }
    }
}

/// A position in the fixture: line and byte column, both from 0.
type Position = (usize, usize);

#[derive(Clone, PartialEq, Eq, Debug)]
struct Error {
    message: String,
    start: Position,
    end: Position,
}

impl Error {
    /// Its range as editors show it, counted from 1.
    fn range(&self) -> String {
        let ((l1, c1), (l2, c2)) = (self.start, self.end);
        format!("{}:{}-{}:{}", l1 + 1, c1 + 1, l2 + 1, c2 + 1)
    }
}

/// The first `text` at or after `from`.
fn find(lines: &[&str], text: &str, from: Position) -> Option<Position> {
    let (mut line, mut column) = from;
    while line < lines.len() {
        if let Some(at) = lines[line].get(column..).and_then(|rest| rest.find(text)) {
            return Some((line, column + at));
        }
        (line, column) = (line + 1, 0);
    }
    None
}

/// What the fixture's `//@ TOOL `START` [to `END`]: MESSAGE` lines expect.
fn expectations(text: &str) -> Result<Vec<(Tool, Error)>, Problem> {
    let lines: Vec<&str> = text.split('\n').collect();
    let mut found = Vec::new();
    let mut block: Vec<(usize, Tool, &str, Option<&str>, &str)> = Vec::new();
    for (number, line) in lines.iter().enumerate() {
        if let Some(marker) = line.trim_start().strip_prefix("//@ ") {
            let parsed = (|| {
                let (tool, rest) = marker.split_once(' ')?;
                let tool = TOOLS.into_iter().find(|t| t.name() == tool)?;
                let rest = rest.strip_prefix('`')?;
                let (start, rest) = rest.split_once('`')?;
                let (end, rest) = match rest.strip_prefix(" to `") {
                    Some(rest) => {
                        let (end, rest) = rest.split_once('`')?;
                        (Some(end), rest)
                    }
                    None => (None, rest),
                };
                Some((tool, start, end, rest.strip_prefix(": ")?))
            })();
            let (tool, start, end, message) = parsed.ok_or_else(|| {
                failed(format!(
                    "{FIXTURE}:{}: not a `//@ TOOL `TEXT`: MESSAGE` line",
                    number + 1
                ))
            })?;
            block.push((number, tool, start, end, message));
            continue;
        }
        for (marker, tool, start, end, message) in block.drain(..) {
            let not_found = |text: &str| {
                failed(format!(
                    "{FIXTURE}:{}: `{text}` not found after the marker",
                    marker + 1
                ))
            };
            let first = find(&lines, start, (number, 0)).ok_or_else(|| not_found(start))?;
            let last = match end {
                None => (first.0, first.1 + start.len()),
                Some(end) => {
                    let at = find(&lines, end, (first.0, first.1 + start.len()))
                        .ok_or_else(|| not_found(end))?;
                    (at.0, at.1 + end.len())
                }
            };
            found.push((
                tool,
                Error {
                    message: message.to_string(),
                    start: first,
                    end: last,
                },
            ));
        }
    }
    if !block.is_empty() {
        return Err(failed(format!(
            "{FIXTURE}: markers at the end of the file expect nothing"
        )));
    }
    for tool in TOOLS {
        if !found.iter().any(|(t, _)| *t == tool) {
            return Err(failed(format!(
                "{FIXTURE} expects no error from {}",
                tool.name()
            )));
        }
    }
    Ok(found)
}

/// A byte offset of `text` as (line, byte column).
fn position(text: &str, offset: usize) -> Position {
    let before = &text[..offset.min(text.len())];
    let line = before.matches('\n').count();
    (
        line,
        before.len() - before.rfind('\n').map_or(0, |at| at + 1),
    )
}

fn from_derive(span: &DiagnosticSpan) -> bool {
    let mut expansion = span.expansion.as_deref();
    while let Some(step) = expansion {
        let name = &step.macro_decl_name;
        if name
            .find("derive(")
            .is_some_and(|at| name[at..].contains("Display)"))
        {
            return true;
        }
        expansion = step.span.expansion.as_deref();
    }
    false
}

/// rustc's errors of the derive in the fixture: those whose primary span
/// comes from the derive's expansion.
fn rustc_errors(
    diagnostics: &[&Diagnostic],
    crate_dir: &Path,
    fixture: &Path,
    text: &str,
) -> Vec<Error> {
    diagnostics
        .iter()
        .filter(|d| d.level == DiagnosticLevel::Error)
        .filter_map(|d| {
            let primary = cargo_json::primary_span(d)?;
            let file = crate_dir.join(&primary.file_name).canonicalize().ok()?;
            (from_derive(primary) && file == fixture).then(|| Error {
                message: d.message.clone(),
                start: position(text, primary.byte_start as usize),
                end: position(text, primary.byte_end as usize),
            })
        })
        .collect()
}

fn lsp_position(value: &Value) -> Position {
    let number = |key: &str| value[key].as_u64().unwrap_or(u64::MAX) as usize;
    (number("line"), number("character"))
}

/// rust-analyzer's diagnostics of the fixture, once the derive is loaded:
/// its macro errors, and every other kind of diagnostic but syntax errors,
/// for a failure's report.
fn ra_errors(
    ctx: &Ctx,
    crate_dir: &Path,
    fixture: &Path,
    text: &str,
) -> Result<(Vec<Error>, Vec<String>), Problem> {
    let mut command = ctx.command("rust-analyzer");
    command
        .current_dir(crate_dir)
        .env("CARGO_TARGET_DIR", ctx.target("ra-diagnostics"));
    let mut session = Session::start(command, crate_dir)?;
    session.open(fixture, text)?;
    session.wait_until_quiescent(LOAD_LIMIT)?;
    let deadline = Instant::now() + LOAD_LIMIT;
    let items = loop {
        let report = session.request(
            "textDocument/diagnostic",
            json!({"textDocument": {"uri": uri(fixture)}}),
            LOAD_LIMIT,
        )?;
        let items = report["items"].as_array().cloned().ok_or_else(|| {
            failed(format!(
                "rust-analyzer gave no diagnostics of errors.rs: {}",
                crate::proc_macro_server::short(&report)
            ))
        })?;
        // Until the proc-macro server has the derive, rust-analyzer says
        // that it cannot expand it; once it has, what it reports is
        // compared (an error it expanded to nothing is missed there).
        if !items
            .iter()
            .any(|item| item["code"] == "unresolved-proc-macro")
        {
            break items;
        }
        if Instant::now() > deadline {
            return Err(failed(format!(
                "rust-analyzer did not load the derive in {} s\n{}",
                LOAD_LIMIT.as_secs(),
                session.log()
            )));
        }
        std::thread::sleep(Duration::from_millis(500));
    };
    session.close();
    let (mut errors, mut others) = (Vec::new(), Vec::new());
    for item in &items {
        let range = &item["range"];
        let error = Error {
            message: item["message"].as_str().unwrap_or_default().to_string(),
            start: lsp_position(&range["start"]),
            end: lsp_position(&range["end"]),
        };
        match item["code"].as_str() {
            Some("macro-error") => errors.push(error),
            Some("syntax-error") => {}
            code => others.push(format!(
                "{} {}: {}",
                code.unwrap_or("-"),
                error.range(),
                error.message
            )),
        }
    }
    Ok((errors, others))
}

/// Every expected error of each tool where it is expected, and no other
/// error of the derive; the lines that say so.
fn compare(expected: &[(Tool, Error)], reported: [(Tool, Vec<Error>); 2]) -> (bool, Vec<String>) {
    let mut ok = true;
    let mut lines = Vec::new();
    for (tool, mut left) in reported {
        let mut misplaced = Vec::new();
        for (_, error) in expected.iter().filter(|(t, _)| *t == tool) {
            match left.iter().position(|e| e == error) {
                Some(at) => {
                    left.remove(at);
                }
                None => misplaced.push(error),
            }
        }
        // What is left was reported where nothing expects it: misplaced,
        // or not expected at all.
        for error in &misplaced {
            ok = false;
            let elsewhere: Vec<String> = left
                .iter()
                .filter(|e| e.message == error.message)
                .map(Error::range)
                .collect();
            let got = if elsewhere.is_empty() {
                "not reported".to_string()
            } else {
                elsewhere.join(", ")
            };
            lines.push(format!(
                "{}: {}: expected at errors.rs:{}, got {got}",
                tool.name(),
                error.message,
                error.range()
            ));
        }
        for error in left
            .iter()
            .filter(|e| !misplaced.iter().any(|m| m.message == e.message))
        {
            ok = false;
            lines.push(format!(
                "{}: not expected: errors.rs:{}: {}",
                tool.name(),
                error.range(),
                error.message
            ));
        }
        if misplaced.is_empty() && left.is_empty() {
            lines.push(format!(
                "{} from {}",
                expected.iter().filter(|(t, _)| *t == tool).count(),
                tool.name()
            ));
        }
    }
    (ok, lines)
}

/// The crates of compat/ra_diagnostics, each a directory with a manifest.
fn crates(root: &Path) -> Result<Vec<PathBuf>, Problem> {
    let mut dirs: Vec<PathBuf> = std::fs::read_dir(root.join("compat/ra_diagnostics"))?
        .filter_map(|entry| entry.ok().map(|entry| entry.path()))
        .filter(|path| path.join("Cargo.toml").is_file())
        .collect();
    dirs.sort();
    if dirs.is_empty() {
        return Err(failed("compat/ra_diagnostics holds no crate"));
    }
    Ok(dirs)
}

/// One crate's errors from both tools against the fixture's: a line that
/// says all is where expected, or the report of what is not.
fn check_crate(
    ctx: &Ctx,
    dir: &Path,
    fixture: &Path,
    text: &str,
    expected: &[(Tool, Error)],
) -> Result<Result<String, String>, Problem> {
    let name = dir.file_name().unwrap_or_default().to_string_lossy();
    // It fails, as it must with these errors; its messages say why.
    let output = capture(
        ctx.cargo()
            .current_dir(dir)
            .env("CARGO_TARGET_DIR", ctx.target("ra-diagnostics"))
            .args(["check", "--locked", "--keep-going", "--message-format=json"]),
    )?;
    let messages = cargo_json::messages(&String::from_utf8_lossy(&output.stdout));
    let diagnostics: Vec<&Diagnostic> = cargo_json::diagnostics(&messages).collect();
    let rustc = rustc_errors(&diagnostics, dir, fixture, text);
    // Cargo's own complaint, when rustc reported nothing of the derive.
    let cargo_failed = rustc.is_empty();
    let (ra, others) = ra_errors(ctx, dir, fixture, text)?;
    let (ok, lines) = compare(expected, [(Tool::Rustc, rustc), (Tool::RustAnalyzer, ra)]);
    if ok {
        return Ok(Ok(format!(
            "{name}: every error where expected, {}",
            lines.join(", ")
        )));
    }
    let mut report = format!("{name}:\n      {}", lines.join("\n      "));
    if !others.is_empty() {
        report += &format!(
            "\n      rust-analyzer's other diagnostics in errors.rs:\n      | {}",
            others.join("\n      | ")
        );
    }
    if cargo_failed {
        for line in String::from_utf8_lossy(&output.stderr).lines().take(20) {
            report += &format!("\n      | cargo: {line}");
        }
    }
    Ok(Err(report))
}

/// How many rust-analyzer sessions run at once: most of a session's time
/// is its analysis of the standard library, on one core.
const SESSIONS: usize = 4;

pub fn run(ctx: &Ctx) -> Outcome {
    let fixture = ctx.path(FIXTURE).canonicalize()?;
    let text = std::fs::read_to_string(&fixture)?;
    let expected = expectations(&text)?;
    let dirs = crates(&ctx.root)?;
    let next = AtomicUsize::new(0);
    let results: Mutex<Vec<Option<_>>> = Mutex::new(dirs.iter().map(|_| None).collect());
    std::thread::scope(|scope| {
        for _ in 0..SESSIONS.min(dirs.len()) {
            scope.spawn(|| loop {
                let index = next.fetch_add(1, Ordering::Relaxed);
                let Some(dir) = dirs.get(index) else { return };
                let result = check_crate(ctx, dir, &fixture, &text, &expected);
                results.lock().expect("results")[index] = Some(result);
            });
        }
    });
    let mut failures = Vec::new();
    for result in results.into_inner().expect("results").into_iter().flatten() {
        match result? {
            Ok(line) => println!("    {line}"),
            Err(report) => failures.push(report),
        }
    }
    if failures.is_empty() {
        Ok(())
    } else {
        Err(failed(failures.join("\n    ")))
    }
}

#[cfg(test)]
mod tests {
    use super::{compare, expectations, position, Error, Tool};

    fn error(message: &str, start: (usize, usize), end: (usize, usize)) -> Error {
        Error {
            message: message.into(),
            start,
            end,
        }
    }

    #[test]
    fn markers_and_the_ranges_they_expect() {
        let text = "//@ rustc `pub` to `}`: whole\n//@ rust-analyzer `pub`: first\n\
                    #[derive(X)]\npub enum E {\n    A,\n}\n";
        let found = expectations(text).unwrap();
        assert_eq!(
            found,
            [
                (Tool::Rustc, error("whole", (3, 0), (5, 1))),
                (Tool::RustAnalyzer, error("first", (3, 0), (3, 3))),
            ]
        );
        assert!(expectations("//@ rustc `x`: y\n").is_err());
        assert!(
            expectations("//@ rustc `x`: y\nx\n").is_err(),
            "no error from rust-analyzer"
        );
        assert_eq!(position("ab\ncd\né", 6), (2, 0));
        assert_eq!(position("ab\ncd", 4), (1, 1));
    }

    #[test]
    fn misplaced_missing_and_unexpected_errors() {
        let expected = [
            (Tool::Rustc, error("a", (1, 0), (1, 3))),
            (Tool::RustAnalyzer, error("a", (1, 0), (1, 3))),
        ];
        let right = || vec![error("a", (1, 0), (1, 3))];
        assert!(
            compare(
                &expected,
                [(Tool::Rustc, right()), (Tool::RustAnalyzer, right())]
            )
            .0
        );
        let (ok, lines) = compare(
            &expected,
            [
                (Tool::Rustc, vec![error("a", (2, 0), (2, 3))]),
                (Tool::RustAnalyzer, vec![]),
            ],
        );
        assert!(!ok);
        assert_eq!(
            lines,
            [
                "rustc: a: expected at errors.rs:2:1-2:4, got 3:1-3:4",
                "rust-analyzer: a: expected at errors.rs:2:1-2:4, got not reported",
            ]
        );
        let mut extra = right();
        extra.push(error("b", (0, 0), (0, 1)));
        let (ok, lines) = compare(
            &expected,
            [(Tool::Rustc, right()), (Tool::RustAnalyzer, extra)],
        );
        assert!(!ok);
        assert_eq!(
            lines[1],
            "rust-analyzer: not expected: errors.rs:1:1-1:2: b"
        );
    }
}
