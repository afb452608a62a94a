//! Hand-written copies of the derive's output held to what it writes: the
//! generated code that the derive's documentation shows, and the bench's
//! output floor.
//!
//! Each comparison builds two crates against this checkout: one deriving,
//! and its twin with the derive taken off and the copy written after the
//! item. The compiler prints both back after expansion
//! (`-Zunpretty=expanded`), which spells the same tokens the same whatever
//! their layout; as that printer shows `write!` expanded with its
//! placeholders renumbered, the `write!` calls are also compared as the
//! compiler traces them (`-Ztrace-macros`). Both flags want
//! `RUSTC_BOOTSTRAP=1`, set for these builds only, in a target directory
//! of their own.

use std::fs::File;
use std::time::SystemTime;

use cargo_metadata::diagnostic::Diagnostic;

use super::{generated_manifest, lorewrit_dependency, seed_lock, write};
use crate::cargo_json::{diagnostics, messages};
use crate::check::{ensure, failed, Outcome, Problem};
use crate::ctx::Ctx;
use crate::diff::diff;
use crate::docs::derive_docs;
use crate::markdown::fenced_blocks;
use crate::process::{output, quoted};

/// A crate as the compiler prints it back after expansion, and the macro
/// calls it traces, each `expanding …` or `to …` on one line.
struct Printed {
    expanded: String,
    traced: Vec<String>,
}

/// The notes of `-Ztrace-macros`: `expanding `CALL`` and `to `TOKENS``,
/// their tokens on one line.
fn trace_notes(diagnostic: &Diagnostic, into: &mut Vec<String>) {
    for note in std::iter::once(diagnostic).chain(&diagnostic.children) {
        for kind in ["expanding", "to"] {
            let tokens = note
                .message
                .strip_prefix(kind)
                .and_then(|rest| rest.strip_prefix(" `"))
                .and_then(|rest| rest.strip_suffix('`'));
            if let Some(tokens) = tokens {
                into.push(format!(
                    "{kind} `{}`",
                    tokens.split_whitespace().collect::<Vec<_>>().join(" ")
                ));
            }
        }
    }
}

fn printed(ctx: &Ctx, name: &str, source: &str) -> Result<Printed, Problem> {
    let dir = ctx.fresh_dir(name)?;
    write(
        &dir.join("Cargo.toml"),
        &generated_manifest(name, &[("[dependencies]", vec![lorewrit_dependency(ctx)])]),
    )?;
    seed_lock(ctx, &dir)?;
    let lib = dir.join("src/lib.rs");
    write(&lib, source)?;
    let rustc = |flag: &str, json: bool| {
        // A build that cargo takes as fresh prints nothing.
        File::options()
            .write(true)
            .open(&lib)
            .and_then(|file| file.set_modified(SystemTime::now()))?;
        let mut cargo = ctx.cargo();
        cargo
            .current_dir(&dir)
            .env("RUSTC_BOOTSTRAP", "1")
            .env("CARGO_TARGET_DIR", ctx.target("expansion"))
            .args(["rustc", "-q", "--lib", "--profile", "check"]);
        if json {
            cargo.arg("--message-format=json");
        }
        output(cargo.args(["--", flag])).map_err(|problem| match problem {
            Problem::Failed(why) => failed(format!(
                "{name}: {why}\n    the crate's source:\n{}",
                quoted(source)
            )),
            other => other,
        })
    };
    let expanded = rustc("-Zunpretty=expanded", false)?;
    let traced_messages = messages(&rustc("-Ztrace-macros", true)?);
    let mut traced = Vec::new();
    for diagnostic in diagnostics(&traced_messages) {
        trace_notes(diagnostic, &mut traced);
    }
    Ok(Printed { expanded, traced })
}

/// `lines` with the derives called one of `names` taken out of their
/// `#[derive(...)]` lines, and how many were.
fn without_derive(lines: &[String], names: &[&str]) -> (Vec<String>, usize) {
    let mut out = Vec::new();
    let mut taken = 0;
    for line in lines {
        let trimmed = line.trim();
        let indent = &line[..line.len() - line.trim_start().len()];
        let Some(list) = trimmed
            .strip_prefix("#[derive(")
            .and_then(|rest| rest.strip_suffix(")]"))
        else {
            out.push(line.clone());
            continue;
        };
        let derives: Vec<&str> = list.split(',').map(str::trim).collect();
        let kept: Vec<&str> = derives
            .iter()
            .copied()
            .filter(|derive| !names.contains(derive))
            .collect();
        taken += derives.len() - kept.len();
        if !kept.is_empty() {
            out.push(format!("{indent}#[derive({})]", kept.join(", ")));
        }
    }
    (out, taken)
}

/// Fails unless the crate of `derived` and the crate of `written`, which
/// holds `copy`, print and trace the same.
fn compare(ctx: &Ctx, derived: &[String], written: &[String], copy: &str) -> Outcome {
    let source = |lines: &[String]| lines.join("\n") + "\n";
    let mine = printed(ctx, "derived", &source(derived))?;
    let theirs = printed(ctx, "written", &source(written))?;
    ensure(!mine.traced.is_empty(), || {
        "the compiler traced no `write!` call in the derive's expansion".into()
    })?;
    let traced = |printed: &Printed| printed.traced.join("\n") + "\n";
    for (what, a, b) in [
        (
            "printed after expansion",
            mine.expanded.clone(),
            theirs.expanded.clone(),
        ),
        (
            "its `write!` calls as traced",
            traced(&mine),
            traced(&theirs),
        ),
    ] {
        if let Some(diff) = diff("what the derive writes", &a, copy, &b) {
            return Err(failed(format!(
                "{copy} is not what the derive writes ({what}):\n{diff}"
            )));
        }
    }
    Ok(())
}

/// A Rust block's lines as rustdoc compiles them (its hidden `# ` lines
/// included) or as it shows them.
fn rustdoc_lines(lines: &[String], compiled: bool) -> Vec<String> {
    lines
        .iter()
        .filter_map(|line| {
            let rest = line.trim_start();
            let indent = &line[..line.len() - rest.len()];
            if rest == "#" || rest.starts_with("# ") {
                compiled.then(|| format!("{indent}{}", rest.get(2..).unwrap_or("")))
            } else if rest.starts_with("##") {
                Some(format!("{indent}{}", &rest[1..]))
            } else {
                Some(line.clone())
            }
        })
        .collect()
}

fn is_generated_code_heading(line: &str) -> bool {
    let rest = line.trim_start_matches('#');
    rest.len() < line.len()
        && rest.starts_with(char::is_whitespace)
        && rest.trim() == "The generated code"
}

/// The section "The generated code" of the derive's documentation shows
/// an item and then its expansion, two Rust blocks: the expansion is what
/// the derive writes for the item.
fn docs_copy(ctx: &Ctx, docs: &str) -> Outcome {
    let lines: Vec<&str> = docs.lines().collect();
    let Some(start) = lines
        .iter()
        .position(|line| is_generated_code_heading(line))
    else {
        return Err(failed(
            "the derive's documentation has no section \"The generated code\"",
        ));
    };
    let section = lines[start + 1..].join("\n");
    let blocks: Vec<Vec<String>> = fenced_blocks(&section)
        .into_iter()
        .filter(|block| block.info.starts_with("rust"))
        .map(|block| block.lines)
        .collect();
    ensure(blocks.len() >= 2, || {
        "the section \"The generated code\" does not show an item and then its expansion, two Rust blocks".into()
    })?;
    let item = rustdoc_lines(&blocks[0], true);
    let (bare, taken) = without_derive(&item, &["Display", "lorewrit::Display"]);
    ensure(taken == 1, || {
        format!("the item of \"The generated code\" derives Display {taken} times")
    })?;
    let written: Vec<String> = bare
        .into_iter()
        .chain(rustdoc_lines(&blocks[1], false))
        .collect();
    compare(
        ctx,
        &item,
        &written,
        "the expansion in the derive's documentation",
    )?;
    println!("    the same expansion: {} lines shown", blocks[1].len());
    Ok(())
}

pub fn docs(ctx: &Ctx) -> Outcome {
    docs_copy(ctx, &derive_docs(&ctx.root)?)
}

/// The first item of each kind (enum or struct, generic or not, a struct's
/// shape) in the sample the bench checks displays with, rendered by
/// bench.py: each item deriving, and its output floor's impl.
const BENCH_SAMPLE: &str = r#"
import json, sys
sys.path.insert(0, "bench")
import bench
kinds = {}
for i in range(bench.AGREE_ITEMS):
    item = bench.make_item(i)
    kind = (item.is_enum, item.generic, None if item.is_enum else item.variants[0].shape)
    kinds.setdefault(kind, item)
print(json.dumps({"derive": bench.DERIVE["lorewrit"], "items": [
    {"name": item.name, "derived": bench.render_item(item, "lorewrit"),
     "written": bench.render_output_impl(item)} for item in kinds.values()]}))
"#;

#[derive(serde::Deserialize)]
struct Sample {
    derive: String,
    items: Vec<SampleItem>,
}

#[derive(serde::Deserialize)]
struct SampleItem {
    name: String,
    derived: Vec<String>,
    written: Vec<String>,
}

/// bench.py's output floor, for one item of each kind in the bench's
/// display check, is what the derive writes.
pub fn bench_floor(ctx: &Ctx) -> Outcome {
    let json = output(
        ctx.command("python3")
            // No bytecode cache in the source tree, whose folders checks list.
            .env("PYTHONDONTWRITEBYTECODE", "1")
            .args(["-c", BENCH_SAMPLE]),
    )?;
    let sample: Sample = serde_json::from_str(&json)
        .map_err(|error| failed(format!("bench.py's sample: {error}")))?;
    ensure(!sample.items.is_empty(), || {
        "bench.py rendered no item".into()
    })?;
    let (mut derived, mut written) = (Vec::new(), Vec::new());
    for item in &sample.items {
        let (bare, taken) = without_derive(&item.derived, &[sample.derive.as_str()]);
        ensure(taken == 1, || {
            format!(
                "bench.py renders {} with {taken} derives {}",
                item.name, sample.derive
            )
        })?;
        derived.extend(item.derived.iter().cloned());
        written.extend(bare);
        written.extend(item.written.iter().cloned());
    }
    compare(ctx, &derived, &written, "bench.py's output floor")?;
    let names: Vec<&str> = sample.items.iter().map(|item| item.name.as_str()).collect();
    println!(
        "    the same expansion: {} items: {}",
        names.len(),
        names.join(", ")
    );
    Ok(())
}

#[cfg(test)]
mod tests {
    use super::{is_generated_code_heading, rustdoc_lines, without_derive};

    fn lines(text: &str) -> Vec<String> {
        text.lines().map(String::from).collect()
    }

    #[test]
    fn derives_taken_out_of_their_lists() {
        let item = lines("#[derive(Debug, Display)]\n  #[derive(lorewrit::Display)]\nstruct A;\n#[derive(Clone)]");
        let (bare, taken) = without_derive(&item, &["Display", "lorewrit::Display"]);
        assert_eq!(taken, 2);
        assert_eq!(bare, lines("#[derive(Debug)]\nstruct A;\n#[derive(Clone)]"));
    }

    #[test]
    fn hidden_lines_compiled_and_not_shown() {
        let block = lines("# use x;\n#\n    # fn f() {}\n## not hidden\n#[derive(A)]");
        assert_eq!(
            rustdoc_lines(&block, true),
            lines("use x;\n\n    fn f() {}\n# not hidden\n#[derive(A)]")
        );
        assert_eq!(
            rustdoc_lines(&block, false),
            lines("# not hidden\n#[derive(A)]")
        );
    }

    #[test]
    fn the_section_heading_at_any_level() {
        assert!(is_generated_code_heading("# The generated code"));
        assert!(is_generated_code_heading("### The generated code  "));
        assert!(!is_generated_code_heading("#The generated code"));
        assert!(!is_generated_code_heading("The generated code"));
        assert!(!is_generated_code_heading("# The generated code, again"));
    }
}
