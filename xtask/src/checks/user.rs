//! The crate as its users meet it: lints, `no_std`, editions, the errors at
//! their items, the compiler's quick fix, the examples, the README, the
//! docs and the package. The fixture crates that build where they stand are
//! the workspace compat/, built in a target directory of its own.

mod errors;
mod expansion;
mod findings;
mod thiserror;

use std::path::{Path, PathBuf};
use std::process::Command;

use crate::check::{ensure, failed, Check, Outcome, Problem, Toolchain};
use crate::ctx::Ctx;
use crate::diff::diff;
use crate::files::{copy_tree, read};
use crate::markdown::{fenced_blocks, nth_block};
use crate::process::{output, run};
use crate::tools::{Tool, CLIPPY, PYTHON3};

const fn user(
    name: &'static str,
    about: &'static str,
    needs: &'static [&'static Tool],
    toolchain: Toolchain,
    run: fn(&Ctx) -> Outcome,
) -> Check {
    Check {
        name,
        group: "compat",
        about,
        needs,
        toolchain,
        run,
    }
}

pub const CHECKS: &[Check] = &[
    user(
        "lints",
        "strict rustc lints and clippy's pedantic group find nothing, in generated code least of all",
        &[&CLIPPY],
        Toolchain::ActiveAndStable,
        findings::lints,
    ),
    user(
        "no-std",
        "a #![no_std] crate of derived items builds and passes its tests",
        &[],
        Toolchain::ActiveAndStable,
        |ctx| test_packages(ctx, &["lorewrit-compat-no-std"]),
    ),
    user(
        "editions",
        "crates of editions 2015, 2018, 2021 and 2024 build and pass their tests",
        &[],
        Toolchain::ActiveAndStable,
        |ctx| test_packages(ctx, EDITIONS),
    ),
    // The expected errors include the compiler's own for a name that does
    // not resolve, in its wording.
    user(
        "edition-errors",
        "the derive's errors at the items they are about, in editions 2015, 2018 and 2024",
        &[],
        Toolchain::Pinned,
        errors::edition_errors,
    ),
    user(
        "quick-fix",
        "the compiler's fix for a misspelt placeholder, applied: repairs an override, replaces a doc comment",
        &[],
        Toolchain::Pinned,
        errors::quick_fix,
    ),
    user(
        "no-prelude",
        "crates without the implicit prelude, editions 2015, 2021 and 2024",
        &[],
        Toolchain::ActiveAndStable,
        |ctx| test_packages(ctx, NO_PRELUDE),
    ),
    user(
        "strict-lints",
        "every allow-by-default lint denied over derived items",
        &[],
        Toolchain::ActiveAndStable,
        findings::strict_lints,
    ),
    user(
        "examples",
        "the examples print what compat/expected/ holds",
        &[],
        Toolchain::ActiveAndStable,
        examples,
    ),
    user(
        "readme",
        "the README's quick start prints what the README shows",
        &[],
        Toolchain::ActiveAndStable,
        readme,
    ),
    user(
        "readme-errors",
        "the README shows the errors example's output as compat/expected/ holds it (xtask/tests/readme.rs)",
        &[],
        Toolchain::Active,
        |ctx| plain_test(ctx, "readme"),
    ),
    user(
        "docs",
        "the documentation builds without warnings",
        &[],
        Toolchain::ActiveAndStable,
        docs,
    ),
    user(
        "package",
        "the unpacked .crate builds on its own, and a user crate builds against it",
        &[],
        Toolchain::ActiveAndStable,
        package,
    ),
    user(
        "package-files",
        "the package holds the core and no test tooling (xtask/tests/package.rs)",
        &[],
        Toolchain::Active,
        |ctx| plain_test(ctx, "package"),
    ),
    // The errors the documentation shows are the compiler's, in its wording.
    user(
        "thiserror",
        "the derive's examples with thiserror build and print, or fail, as the docs show",
        &[],
        Toolchain::Pinned,
        thiserror::examples,
    ),
    // Both read the compiler's trace notes and its unstable printer.
    user(
        "doc-expansion",
        "the code the derive's documentation shows is what it generates",
        &[],
        Toolchain::Pinned,
        expansion::docs,
    ),
    user(
        "bench-floor",
        "the bench's output floor is the code the derive generates",
        &[&PYTHON3],
        Toolchain::Pinned,
        expansion::bench_floor,
    ),
];

const EDITIONS: &[&str] = &[
    "lorewrit-compat-edition-2015",
    "lorewrit-compat-edition-2018",
    "lorewrit-compat-edition-2021",
    "lorewrit-compat-edition-2024",
];

const NO_PRELUDE: &[&str] = &[
    "lorewrit-compat-no-prelude-2015",
    "lorewrit-compat-no-prelude-2021",
    "lorewrit-compat-no-prelude-2024",
];

/// Cargo in the workspace compat/, with its target directory.
fn compat_cargo(ctx: &Ctx) -> Command {
    let mut cargo = ctx.cargo();
    cargo
        .current_dir(ctx.path("compat"))
        .env("CARGO_TARGET_DIR", compat_target(ctx));
    cargo
}

/// The target directory of compat's workspace, which the crates that the
/// checks write or copy elsewhere share: they build the same lorewrit.
fn compat_target(ctx: &Ctx) -> PathBuf {
    ctx.target("compat")
}

/// Fails with every one of `failures`, if there are any: each from a line
/// of its own, its lines indented under the runner's.
fn all_of(failures: Vec<String>) -> Outcome {
    ensure(failures.is_empty(), || {
        failures
            .iter()
            .flat_map(|failure| failure.lines())
            .map(|line| match line.starts_with("    ") {
                true => line.to_string(),
                false => format!("    {line}"),
            })
            .collect::<Vec<_>>()
            .join("\n")
            .trim_start()
            .to_string()
    })
}

/// `cargo test` of each of compat's `packages`; fails naming each whose
/// tests fail.
fn test_packages(ctx: &Ctx, packages: &[&str]) -> Outcome {
    let failures = packages
        .iter()
        .filter_map(|package| {
            output(compat_cargo(ctx).args(["test", "-q", "--locked", "-p", package]))
                .err()
                .map(|problem| format!("{package}: {}", problem.why()))
        })
        .collect();
    all_of(failures)
}

/// A plain test of xtask, `xtask/tests/NAME.rs`.
fn plain_test(ctx: &Ctx, name: &str) -> Outcome {
    run(ctx
        .cargo()
        .args(["test", "-q", "--locked", "-p", "xtask", "--test", name]))
}

fn write(path: &Path, text: &str) -> Outcome {
    if let Some(parent) = path.parent() {
        std::fs::create_dir_all(parent)?;
    }
    std::fs::write(path, text)
        .map_err(|error| failed(format!("cannot write {}: {error}", path.display())))
}

/// `path` as a TOML string.
fn toml_string(path: &Path) -> String {
    let text = path.display().to_string();
    format!("\"{}\"", text.replace('\\', "\\\\").replace('"', "\\\""))
}

/// A fixture's manifest copied elsewhere: its `lorewrit = { path = ".." }`
/// made to name the repository, once exactly.
fn manifest_at(ctx: &Ctx, manifest: &str, relative: &str) -> Result<String, Problem> {
    let old = format!("path = \"{relative}\"");
    ensure(manifest.matches(&old).count() == 1, || {
        format!("the fixture's Cargo.toml does not name lorewrit once as {old}")
    })?;
    Ok(manifest.replace(&old, &format!("path = {}", toml_string(&ctx.root))))
}

/// A generated crate's manifest: its package, `[section]`s with their
/// lines, and a workspace of its own.
fn generated_manifest(name: &str, sections: &[(&str, Vec<String>)]) -> String {
    let mut lines = vec![
        "[package]".to_string(),
        format!("name = \"{name}\""),
        "version = \"0.0.0\"".into(),
        "edition = \"2021\"".into(),
        "publish = false".into(),
        String::new(),
    ];
    for (header, body) in sections {
        lines.push(header.to_string());
        lines.extend(body.iter().cloned());
        lines.push(String::new());
    }
    lines.push("[workspace]".into());
    lines.push(String::new());
    lines.join("\n")
}

/// A dependency line for lorewrit at the repository.
fn lorewrit_dependency(ctx: &Ctx) -> String {
    format!("lorewrit = {{ path = {} }}", toml_string(&ctx.root))
}

/// The repository's lock file copied into a generated crate: it pins the
/// build dependencies, and cargo adds the crate itself.
fn seed_lock(ctx: &Ctx, dir: &Path) -> Outcome {
    std::fs::copy(ctx.path("Cargo.lock"), dir.join("Cargo.lock"))?;
    Ok(())
}

/// Each example named by a file of compat/expected/ prints that file. In
/// the repository's own target directory, where its build has the
/// examples already.
fn examples(ctx: &Ctx) -> Outcome {
    let mut expected: Vec<PathBuf> = std::fs::read_dir(ctx.path("compat/expected"))?
        .map(|entry| entry.map(|entry| entry.path()))
        .collect::<Result<_, _>>()?;
    expected.retain(|path| path.extension().is_some_and(|ext| ext == "txt"));
    expected.sort();
    ensure(!expected.is_empty(), || {
        "compat/expected/ holds no example's output".into()
    })?;
    let mut failures = Vec::new();
    for path in &expected {
        let name = path.file_stem().unwrap_or_default().to_string_lossy();
        match output(
            ctx.cargo()
                .args(["run", "-q", "--locked", "--example", &name]),
        ) {
            Err(problem) => failures.push(format!("example {name}: {}", problem.why())),
            Ok(printed) => {
                let shown = format!("compat/expected/{name}.txt");
                if let Some(diff) = diff(&shown, &read(path)?, "what it printed", &printed) {
                    failures.push(format!("example {name} printed something else:\n{diff}"));
                }
            }
        }
    }
    all_of(failures)
}

/// The README's quick start, its first Rust block, as a crate of its own:
/// it prints what the README's first text block shows.
fn readme(ctx: &Ctx) -> Outcome {
    let blocks = fenced_blocks(&read(&ctx.path("README.md"))?);
    let (Some(code), Some(shown)) = (nth_block(&blocks, "rust", 1), nth_block(&blocks, "text", 1))
    else {
        return Err(failed(
            "README.md has no quick start: a rust block and a text block",
        ));
    };
    let dir = ctx.fresh_dir("readme")?;
    write(
        &dir.join("Cargo.toml"),
        &generated_manifest(
            "readme-quick-start",
            &[("[dependencies]", vec![lorewrit_dependency(ctx)])],
        ),
    )?;
    write(&dir.join("src/main.rs"), &code.text())?;
    seed_lock(ctx, &dir)?;
    let printed = output(
        ctx.cargo()
            .current_dir(&dir)
            .env("CARGO_TARGET_DIR", compat_target(ctx))
            .args(["run", "-q"]),
    )?;
    match diff("the README", &shown.text(), "the quick start", &printed) {
        Some(diff) => Err(failed(format!(
            "the quick start prints something else than the README shows:\n{diff}"
        ))),
        None => Ok(()),
    }
}

fn docs(ctx: &Ctx) -> Outcome {
    run(ctx
        .cargo()
        .env("RUSTDOCFLAGS", "-D warnings")
        .env("CARGO_TARGET_DIR", compat_target(ctx))
        .args(["doc", "-q", "--locked", "--no-deps", "-p", "lorewrit"]))
}

/// `cargo package`, which builds the unpacked package on its own; then
/// compat/package, a user crate, against the unpacked `.crate` file.
fn package(ctx: &Ctx) -> Outcome {
    let target = ctx.target("package");
    run(ctx.cargo().env("CARGO_TARGET_DIR", &target).args([
        "package",
        "-q",
        "--allow-dirty",
        "--locked",
    ]))?;
    let metadata: cargo_metadata::Metadata = serde_json::from_str(&output(ctx.cargo().args([
        "metadata",
        "--no-deps",
        "--format-version",
        "1",
    ]))?)
    .map_err(|error| failed(format!("cargo metadata: {error}")))?;
    let version = metadata
        .root_package()
        .map(|package| package.version.to_string())
        .ok_or_else(|| failed("cargo metadata names no root package"))?;
    let crate_file = target.join(format!("package/lorewrit-{version}.crate"));
    ensure(crate_file.is_file(), || {
        format!("cargo package wrote no {}", crate_file.display())
    })?;
    let unpacked = ctx.fresh_dir("unpacked")?;
    std::fs::create_dir_all(unpacked.join("lorewrit"))?;
    run(ctx
        .command("tar")
        .arg("-xzf")
        .arg(&crate_file)
        .arg("-C")
        .arg(unpacked.join("lorewrit"))
        .arg("--strip-components=1"))?;
    let user = unpacked.join("user");
    copy_tree(&ctx.path("compat/package"), &user)?;
    seed_lock(ctx, &user)?;
    output(
        ctx.cargo()
            .current_dir(&user)
            .env("CARGO_TARGET_DIR", ctx.target("package-user"))
            .args(["run", "-q"]),
    )
    .map(drop)
}
