//! Lints over derived items: clippy's pedantic group over compat/lints, and
//! every allow-by-default lint of rustc over compat/strict_lints. Each
//! finding says whether it comes from the generated code or from the
//! crate's own source.

use std::collections::HashSet;

use cargo_metadata::diagnostic::{Diagnostic, DiagnosticLevel, DiagnosticSpan};

use super::{compat_cargo, compat_target, manifest_at, read, write};
use crate::cargo_json::{diagnostics, messages, primary_span};
use crate::check::{ensure, failed, Outcome};
use crate::ctx::Ctx;
use crate::process::{capture, output, run};

const LINTS: &str = "lorewrit-compat-lints";
const STRICT: &str = "lorewrit-compat-strict-lints";

/// Whether a macro's name, as the compiler gives it in an expansion, is
/// the derive's: `#[derive(Display)]`, `#[derive(lorewrit::Display)]`.
fn is_derive(macro_name: &str) -> bool {
    macro_name.split("derive(").skip(1).any(|rest| {
        rest.split_once(')').is_some_and(|(path, _)| {
            let prefix = path.strip_suffix("Display");
            prefix.is_some_and(|prefix| {
                (prefix.is_empty() || prefix.ends_with("::"))
                    && prefix
                        .chars()
                        .all(|c| c.is_alphanumeric() || c == '_' || c == ':')
            })
        })
    })
}

/// The macros a span was expanded from, innermost first.
fn expansions(span: &DiagnosticSpan) -> impl Iterator<Item = &str> {
    std::iter::successors(span.expansion.as_deref(), |expansion| {
        expansion.span.expansion.as_deref()
    })
    .map(|expansion| expansion.macro_decl_name.as_str())
}

fn place(span: Option<&DiagnosticSpan>) -> String {
    span.map_or("?".into(), |span| {
        format!("{}:{}", span.file_name, span.line_start)
    })
}

/// A lint about documentation, which points at a doc comment for the
/// comment's own sake.
fn is_doc_lint(code: &str) -> bool {
    let name = code.rsplit("::").next().unwrap_or(code);
    name.starts_with("doc_")
        || name.starts_with("too_long_first_doc")
        || name
            .strip_prefix("missing_")
            .is_some_and(|rest| rest.contains("doc"))
}

/// Clippy's findings, each marked as coming from generated code or from
/// the crate's own source. A finding counts as generated when the derive's
/// expansion is in its backtrace, or when it points at display text (a doc
/// comment or a `lorewrit` attribute), where the generated format string
/// and its arguments carry their spans.
fn clippy_findings<'a>(reported: impl Iterator<Item = &'a Diagnostic>) -> Vec<String> {
    reported
        .filter(|d| matches!(d.level, DiagnosticLevel::Warning | DiagnosticLevel::Error))
        .filter_map(|diagnostic| {
            let code = &diagnostic.code.as_ref()?.code;
            let primary = primary_span(diagnostic).or(diagnostic.spans.first());
            let mut generated = diagnostic
                .spans
                .iter()
                .any(|span| expansions(span).any(is_derive));
            if let (Some(span), false) = (primary, is_doc_lint(code)) {
                let text = span.text.first().map_or("", |line| line.text.trim_start());
                generated |= ["///", "/**", "#[doc", "#[lorewrit"]
                    .iter()
                    .any(|start| text.starts_with(start));
            }
            let origin = if generated {
                "GENERATED CODE"
            } else {
                "crate source"
            };
            Some(format!(
                "{origin}: {code} at {}: {}",
                place(primary),
                diagnostic.message
            ))
        })
        .collect()
}

/// compat/lints builds under its own strict lints, and clippy's `all` and
/// `pedantic` groups, denied, find nothing in it.
pub fn lints(ctx: &Ctx) -> Outcome {
    run(compat_cargo(ctx).args(["build", "-q", "--locked", "-p", LINTS]))?;
    let clippy = capture(compat_cargo(ctx).args([
        "clippy",
        "-q",
        "--locked",
        "-p",
        LINTS,
        "--message-format=json",
        "--",
        "-D",
        "clippy::all",
        "-D",
        "clippy::pedantic",
    ]))?;
    let messages = messages(&String::from_utf8_lossy(&clippy.stdout));
    let findings = clippy_findings(diagnostics(&messages));
    ensure(findings.is_empty(), || {
        format!("clippy's findings:\n    {}", findings.join("\n    "))
    })?;
    ensure(clippy.status.success(), || {
        format!(
            "cargo clippy failed without a finding:\n{}",
            String::from_utf8_lossy(&clippy.stderr)
        )
    })
}

/// Every lint that `rustc -W help` lists as allow-by-default: the table
/// between "Lint checks provided" and "Lint groups provided", each row
/// `name  default  meaning`.
fn allow_by_default(help: &str) -> Vec<String> {
    let mut lints = Vec::new();
    let mut inside = false;
    for line in help.lines() {
        if line.starts_with("Lint checks provided") {
            inside = true;
        } else if line.starts_with("Lint groups provided") {
            inside = false;
        } else if inside {
            let mut fields = line.split_whitespace();
            if let (Some(name), Some("allow")) = (fields.next(), fields.next()) {
                lints.push(name.replace('-', "_"));
            }
        }
    }
    lints
}

/// The lints among `lints` that this rustc calls unknown when given them:
/// they are unstable here.
fn unknown_lints(ctx: &Ctx, lints: &[String]) -> Result<HashSet<String>, crate::check::Problem> {
    let dir = ctx.fresh_dir("probe")?;
    let probe = dir.join("probe.rs");
    write(&probe, "//! Takes every lint.\n")?;
    let mut rustc = ctx.command("rustc");
    rustc
        .args([
            "--crate-type",
            "lib",
            "--emit",
            "metadata",
            "--error-format=json",
            "-o",
        ])
        .arg(dir.join("probe.rmeta"));
    for lint in lints {
        rustc.args(["-D", lint]);
    }
    let result = capture(rustc.arg(&probe))?;
    let mut unknown = HashSet::new();
    for line in String::from_utf8_lossy(&result.stderr).lines() {
        let Ok(diagnostic) = serde_json::from_str::<Diagnostic>(line) else {
            continue;
        };
        if diagnostic
            .code
            .as_ref()
            .is_some_and(|code| code.code == "unknown_lints")
        {
            unknown.extend(
                lints
                    .iter()
                    .filter(|lint| diagnostic.message.contains(&format!("`{lint}`")))
                    .cloned(),
            );
        }
    }
    ensure(result.status.success(), || {
        format!(
            "rustc did not take the lints on an empty crate:\n{}",
            String::from_utf8_lossy(&result.stderr)
        )
    })?;
    Ok(unknown)
}

/// A diagnostic's message and primary place, which tells it apart from
/// the control build's.
type Key = (String, Option<(String, usize, usize)>);

fn key(diagnostic: &Diagnostic) -> Key {
    (
        diagnostic.message.clone(),
        primary_span(diagnostic)
            .map(|span| (span.file_name.clone(), span.line_start, span.column_start)),
    )
}

/// The compiler's findings, less its summaries ("aborting due to", "N
/// warnings emitted").
fn strict_messages<'a>(
    reported: impl Iterator<Item = &'a Diagnostic>,
) -> impl Iterator<Item = &'a Diagnostic> {
    reported.filter(|diagnostic| {
        let message = &diagnostic.message;
        let summary = message.starts_with("aborting due to")
            || (message.ends_with(" emitted")
                && message.starts_with(|c: char| c.is_ascii_digit())
                && message.contains(" warning"));
        !diagnostic.spans.is_empty() || !summary
    })
}

fn from_derive(diagnostic: &Diagnostic) -> bool {
    diagnostic
        .spans
        .iter()
        .any(|span| expansions(span).any(is_derive))
        || diagnostic.children.iter().any(from_derive)
}

/// The findings of the strict build, each with where it comes from:
/// GENERATED CODE when the derive's expansion is among its spans, or when
/// it points at the item's own tokens (which the implementation repeats)
/// and the control build, the same source without the derive, lacks it.
fn strict_findings<'a>(
    reported: impl Iterator<Item = &'a Diagnostic>,
    control: impl Iterator<Item = &'a Diagnostic>,
) -> Vec<String> {
    let own: HashSet<Key> = strict_messages(control).map(key).collect();
    strict_messages(reported)
        .map(|diagnostic| {
            let origin = if from_derive(diagnostic) {
                "GENERATED CODE"
            } else if !own.contains(&key(diagnostic)) {
                "GENERATED CODE (at the item's own tokens)"
            } else {
                "crate source"
            };
            let code = diagnostic.code.as_ref().map_or_else(
                || format!("{:?}", diagnostic.level),
                |code| code.code.clone(),
            );
            let rendered: String = diagnostic
                .rendered
                .as_deref()
                .unwrap_or_default()
                .trim_end()
                .lines()
                .map(|line| format!("\n    | {line}"))
                .collect();
            format!(
                "{origin}: {code} at {}: {}{rendered}",
                place(primary_span(diagnostic)),
                diagnostic.message
            )
        })
        .collect()
}

/// compat/strict_lints' source without the derive: its derive lists and
/// attributes taken out, each line at most once.
fn without_derive(source: &str) -> String {
    source
        .lines()
        .map(|line| {
            let attribute = line.trim_start();
            let derive_attribute = [
                "#[prefix_enum_doc_attributes]",
                "#[ignore_extra_doc_attributes]",
            ]
            .contains(&attribute)
                || (attribute.starts_with("#[lorewrit(") && attribute.ends_with(")]"));
            if line == "use lorewrit::Display;" || derive_attribute {
                return String::new();
            }
            let listed = if line.contains("derive(Display, ") {
                "derive(Display, "
            } else {
                "derive(Display"
            };
            line.replacen(listed, "derive(", 1)
        })
        .map(|line| line + "\n")
        .collect()
}

/// Builds compat/strict_lints with every allow-by-default lint that `rustc
/// -W help` lists denied, and warnings too. Lints this toolchain calls
/// unknown when given them are unstable, and left out. No other lint is
/// left out: the crate's own code passes every one (documented, Debug and
/// Copy items, no lifetime or bound it does not use), so what fires is the
/// derive's. On failure the same source is built without the derive, to
/// tell the two apart.
pub fn strict_lints(ctx: &Ctx) -> Outcome {
    let lints = allow_by_default(&output(ctx.command("rustc").args(["-W", "help"]))?);
    ensure(lints.iter().any(|lint| lint == "missing_docs"), || {
        "`rustc -W help` lists no allow-by-default lint missing_docs: its table is not read right"
            .into()
    })?;
    let unknown = unknown_lints(ctx, &lints)?;
    let mut flags = vec!["-D".to_string(), "warnings".to_string()];
    for lint in lints.iter().filter(|lint| !unknown.contains(*lint)) {
        flags.extend(["-D".to_string(), lint.clone()]);
    }
    let mut unstable: Vec<&String> = unknown.iter().collect();
    unstable.sort();
    println!(
        "    {} allow-by-default lints denied; left out as unstable: {}",
        flags.len() / 2 - 1,
        unstable
            .iter()
            .map(|s| s.as_str())
            .collect::<Vec<_>>()
            .join(" ")
    );
    let build = |cargo: &mut std::process::Command, args: &[&str]| {
        cargo
            .args(["rustc", "-q", "--lib", "--message-format=json"])
            .args(args)
            .arg("--")
            .args(&flags);
        capture(cargo)
    };
    let strict = build(&mut compat_cargo(ctx), &["--locked", "-p", STRICT])?;
    if strict.status.success() {
        return Ok(());
    }
    let control = ctx.fresh_dir("strict-control")?;
    let fixture = ctx.path("compat/strict_lints");
    let manifest = manifest_at(ctx, &read(&fixture.join("Cargo.toml"))?, "../..")?;
    write(
        &control.join("Cargo.toml"),
        &format!("{manifest}\n[workspace]\n"),
    )?;
    write(
        &control.join("src/lib.rs"),
        &without_derive(&read(&fixture.join("src/lib.rs"))?),
    )?;
    // compat's lock pins the versions; cargo drops the other members.
    std::fs::copy(ctx.path("compat/Cargo.lock"), control.join("Cargo.lock"))?;
    let mut cargo = ctx.cargo();
    cargo
        .current_dir(&control)
        .env("CARGO_TARGET_DIR", compat_target(ctx));
    let control_build = build(&mut cargo, &["--offline"])?;
    let (strict_messages, control_messages) = (
        messages(&String::from_utf8_lossy(&strict.stdout)),
        messages(&String::from_utf8_lossy(&control_build.stdout)),
    );
    let mut failures = strict_findings(
        diagnostics(&strict_messages),
        diagnostics(&control_messages),
    );
    if failures.is_empty() {
        failures.push(format!(
            "the strict build failed without a finding:\n{}",
            String::from_utf8_lossy(&strict.stderr)
        ));
    }
    Err(failed(format!(
        "the strict build's findings:\n    {}",
        failures.join("\n    ")
    )))
}

#[cfg(test)]
mod tests {
    use cargo_metadata::diagnostic::Diagnostic;

    use super::{allow_by_default, clippy_findings, is_derive, is_doc_lint, without_derive};

    /// A clippy finding as the compiler's JSON has it: its code, the text
    /// of the line its span points at, and the macro it was expanded from.
    fn finding(code: &str, text: &str, expanded_from: Option<&str>) -> Diagnostic {
        let span = |expansion: serde_json::Value| {
            serde_json::json!({
                "file_name": "lints/src/lib.rs", "byte_start": 0, "byte_end": 1,
                "line_start": 7, "line_end": 7, "column_start": 1, "column_end": 2,
                "is_primary": true, "text": [{"text": text, "highlight_start": 1, "highlight_end": 2}],
                "label": null, "suggested_replacement": null, "suggestion_applicability": null,
                "expansion": expansion,
            })
        };
        let expansion = expanded_from.map_or(serde_json::Value::Null, |name| {
            serde_json::json!({"span": span(serde_json::Value::Null), "macro_decl_name": name, "def_site_span": null})
        });
        serde_json::from_value(serde_json::json!({
            "message": "found", "code": {"code": code, "explanation": null}, "level": "warning",
            "spans": [span(expansion)], "children": [], "rendered": null,
        }))
        .expect("a diagnostic")
    }

    #[test]
    fn findings_in_generated_code_and_in_the_crates_own() {
        let findings = [
            finding(
                "clippy::use_self",
                "impl X {",
                Some("#[derive(lorewrit::Display)]"),
            ),
            finding("clippy::use_self", "impl X {", Some("#[derive(Debug)]")),
            finding("clippy::needless_borrow", "    /// text {0}", None),
            finding("clippy::needless_borrow", "#[lorewrit(\"text\")]", None),
            finding("clippy::doc_markdown", "/// the FooBar", None),
            finding("clippy::ptr_arg", "pub fn f(v: &Vec<u8>) {}", None),
        ];
        let origins: Vec<String> = clippy_findings(findings.iter())
            .iter()
            .map(|line| line.split(':').next().unwrap_or_default().to_string())
            .collect();
        assert_eq!(
            origins,
            [
                "GENERATED CODE",
                "crate source",
                "GENERATED CODE",
                "GENERATED CODE",
                "crate source",
                "crate source"
            ]
        );
    }

    #[test]
    fn the_derive_by_any_path_and_no_other() {
        for (name, derive) in [
            ("#[derive(Display)]", true),
            ("#[derive(lorewrit::Display)]", true),
            ("#[derive(::lorewrit::Display)]", true),
            ("#[derive(Debug)]", false),
            ("#[derive(MyDisplay)]", false),
            ("format_args!", false),
        ] {
            assert_eq!(is_derive(name), derive, "{name}");
        }
    }

    #[test]
    fn doc_lints_by_their_names() {
        for (code, doc) in [
            ("clippy::doc_markdown", true),
            ("clippy::missing_errors_doc", true),
            ("missing_docs", true),
            ("clippy::too_long_first_doc_paragraph", true),
            ("clippy::use_self", false),
            ("clippy::missing_const_for_fn", false),
        ] {
            assert_eq!(is_doc_lint(code), doc, "{code}");
        }
    }

    #[test]
    fn the_allow_by_default_rows_of_the_lint_table() {
        let help = "\nAvailable lint options:\n    -W <foo>  Warn about <foo>\n\nLint checks provided by rustc:\n\n    name  default  meaning\n    ----  -------  -------\n    absolute-paths-not-starting-with-crate  allow  fully qualified paths\n    missing-docs  allow  detects missing docs\n    unused-imports  warn  detects unused imports\n\nLint groups provided by rustc:\n\n    name  sub-lints\n    warnings  allow  all lints that are set to issue warnings\n";
        assert_eq!(
            allow_by_default(help),
            ["absolute_paths_not_starting_with_crate", "missing_docs"]
        );
    }

    #[test]
    fn the_control_source_derives_nothing() {
        let source = "use lorewrit::Display;\n/// a {0}\n#[derive(Display, Debug)]\n#[prefix_enum_doc_attributes]\npub enum A {\n    #[lorewrit(\"b\")]\n    B,\n}\n#[derive(Display)]\npub struct C;\n";
        assert_eq!(
            without_derive(source),
            "\n/// a {0}\n#[derive(Debug)]\n\npub enum A {\n\n    B,\n}\n#[derive()]\npub struct C;\n"
        );
    }
}
