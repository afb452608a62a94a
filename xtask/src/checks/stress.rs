//! Items far larger and deeper than real code:
//!   1. stress/abi_stress.cpp: every shape at a tenth of its size and at its
//!      full size (100,000 nested groups, fields, variants, parameters; a
//!      1 MiB doc), through the C ABI alone, each on a thread with a small
//!      stack; it fails on a wrong outcome, a broken contract or growth
//!      faster than linear;
//!   2. the compiler: generated crates with deep field types, many fields,
//!      many variants and a large doc comment, each at two sizes, must
//!      expand. The times it prints are the compiler's own macro expansion
//!      with the derive and without it (the unstable timing flag, through
//!      RUSTC_BOOTSTRAP, for that figure alone), and a whole
//!      `--emit=metadata` build where the compiler's later passes stay
//!      affordable. They are shown, never judged: a busy machine is slower.
//!
//! LOREWRIT_STRESS=full runs the large sizes.

use std::fmt::Write as _;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::time::Instant;

use crate::cargo_json;
use crate::check::{ensure, failed, Check, Outcome, Problem, Toolchain};
use crate::core_sources::CoreSources;
use crate::ctx::Ctx;
use crate::process::{output, run};

/// The crate's proc-macro library, built in release mode into `target`, as
/// cargo reports the file it wrote.
pub fn proc_macro_library(ctx: &Ctx, target: &Path) -> Result<PathBuf, Problem> {
    let stdout = output(
        ctx.cargo()
            .args([
                "build",
                "--release",
                "--locked",
                "--lib",
                "--message-format=json",
            ])
            .arg("--target-dir")
            .arg(target),
    )?;
    cargo_json::artifact_files(&cargo_json::messages(&stdout), "lorewrit")
        .into_iter()
        .find(|file| !file.ends_with(".rlib"))
        .map(PathBuf::from)
        .ok_or_else(|| failed("cargo reported no proc-macro library of lorewrit"))
}

fn abi_stress(ctx: &Ctx, build: &Path, name: &str, flags: &[&str]) -> Outcome {
    let description = CoreSources::read(&ctx.root)?;
    let core = ctx.path("core");
    let binary = build.join(name);
    let cxx = std::env::var("CXX").unwrap_or_else(|_| "c++".into());
    run(Command::new(cxx)
        .args(description.flags(&core))
        .arg("-pthread")
        .args(flags)
        .arg(format!("-I{}", core.join("fuzz").display()))
        .arg(format!("-I{}", core.join("tests").display()))
        .arg(ctx.path("stress/abi_stress.cpp"))
        .arg(core.join("fuzz/check.cpp"))
        .arg(core.join("tests/support/lexer.cpp"))
        .args(description.sources.iter().map(|source| core.join(source)))
        .arg("-o")
        .arg(&binary))?;
    let mut stress = Command::new(&binary);
    if !full() || name != "abi_stress" {
        stress.arg("--quick");
    }
    run(stress.env("ASAN_OPTIONS", "detect_leaks=1"))
}

/// A generated case: its source at `size`, with `derive` on the item or
/// (empty) without it.
type Generator = fn(usize, &str) -> String;

fn deep(size: usize, derive: &str) -> String {
    format!("#![allow(unused_parens)]\n/// nested {{a}}\n{derive}\npub struct S {{\n    pub a: {}u8{},\n}}\n", "(".repeat(size), ")".repeat(size))
}

fn fields(size: usize, derive: &str) -> String {
    let mut text = format!(
        "/// {{f0}} and {{f{}}}\n{derive}\npub struct S {{\n",
        size - 1
    );
    for i in 0..size {
        let _ = writeln!(text, "    pub f{i}: u8,");
    }
    text + "}\n"
}

fn variants(size: usize, derive: &str) -> String {
    let mut text = format!("{derive}\npub enum E {{\n");
    for i in 0..size {
        let _ = match i % 3 {
            0 => writeln!(text, "    /// unit {i}\n    V{i},"),
            1 => writeln!(text, "    /// tuple {{0}}\n    V{i}(u8),"),
            _ => writeln!(text, "    /// named {{x}}\n    V{i} {{ x: u8 }},"),
        };
    }
    text + "}\n"
}

/// `size` KiB of doc comment; placeholders only at both ends, as the
/// compiler's type check of a format string is not linear in its arguments.
fn doc(size: usize, derive: &str) -> String {
    let mut text = String::from("/**\n * {x} first line\n");
    for i in 0..size * 1024 / 64 {
        let _ = writeln!(
            text,
            " * line {i:06} of the doc: {{{{braces}}}} \\\\ \"q\" \u{3000} end"
        );
    }
    text + &format!(" * last line {{x}}\n */\n{derive}\npub struct S {{\n    pub x: u8,\n}}\n")
}

/// The largest size that is also check-built, and the sizes.
type Sizes = (usize, &'static [usize]);

/// (name, unit, generator, the check's sizes, LOREWRIT_STRESS=full's)
const CASES: &[(&str, &str, Generator, Sizes, Sizes)] = &[
    (
        "deep",
        "groups",
        deep,
        (100_000, &[1000, 2000]),
        (100_000, &[4000, 8000]),
    ),
    (
        "fields",
        "fields",
        fields,
        (10_000, &[5000, 10_000]),
        (10_000, &[10_000, 50_000, 100_000]),
    ),
    (
        "variants",
        "variants",
        variants,
        (2000, &[2000, 4000]),
        (10_000, &[10_000, 50_000, 100_000]),
    ),
    (
        "doc",
        "KiB",
        doc,
        (100_000, &[64, 128]),
        (100_000, &[512, 1024]),
    ),
];

/// LOREWRIT_STRESS=full: the large sizes, and the ABI stress at full size
/// and under ASan and UBSan too; for a run by hand, not for the check.
fn full() -> bool {
    std::env::var("LOREWRIT_STRESS").is_ok_and(|value| value == "full")
}

/// The compiler's macro-expansion time of `file` in ms; with the derive,
/// the expansion must hold its implementation. The time is read off the
/// unstable `-Ztime-passes` report, whose wording any toolchain may change:
/// `None` then, as the figure is only shown.
fn expand_ms(
    rustc: &dyn Fn() -> Command,
    file: &Path,
    derived: bool,
) -> Result<Option<f64>, Problem> {
    let result = rustc()
        .env("RUSTC_BOOTSTRAP", "1")
        .args(["-Ztime-passes", "-Zunpretty=expanded"])
        .arg(file)
        .output()?;
    let log = String::from_utf8_lossy(&result.stderr);
    ensure(result.status.success(), || {
        format!("{} does not expand:\n{log}", file.display())
    })?;
    let expanded = String::from_utf8_lossy(&result.stdout);
    ensure(
        !derived || expanded.contains("::core::fmt::Display for"),
        || format!("no implementation in the expansion of {}", file.display()),
    )?;
    Ok(log
        .lines()
        .find(|line| line.split_whitespace().last() == Some("macro_expand_crate"))
        .and_then(|line| {
            line.split_whitespace()
                .nth(1)?
                .trim_end_matches(';')
                .parse::<f64>()
                .ok()
        })
        .map(|seconds| seconds * 1000.0))
}

/// A time in whole ms, or `?` where the compiler's report gave none.
fn ms(time: Option<f64>) -> String {
    time.map_or_else(|| "?".into(), |ms| format!("{ms:.0}"))
}

fn through_the_compiler(ctx: &Ctx, build: &Path) -> Outcome {
    let library = proc_macro_library(ctx, &build.join("cargo"))?;
    let cases = build.join("cases");
    std::fs::create_dir_all(&cases)?;
    let rustc = || {
        let mut command = ctx.command("rustc");
        command
            .args(["--edition", "2021", "--crate-type", "lib"])
            .arg("--extern")
            .arg(format!("lorewrit={}", library.display()));
        command
    };
    let derive = "#[derive(lorewrit::Display)]";
    let mut broken = Vec::new();
    for (name, unit, generate, quick, large) in CASES {
        let (cap, sizes) = if full() { large } else { quick };
        for size in sizes.iter() {
            let file = cases.join(format!("{name}_{size}.rs"));
            let base = cases.join(format!("{name}_{size}_base.rs"));
            std::fs::write(&file, generate(*size, derive))?;
            std::fs::write(&base, generate(*size, ""))?;
            let (with, without) = match (
                expand_ms(&rustc, &file, true),
                expand_ms(&rustc, &base, false),
            ) {
                (Ok(with), Ok(without)) => (with, without),
                (Err(problem), _) | (_, Err(problem)) => {
                    println!("  {name} at {size} {unit}: {problem:?}");
                    broken.push(format!("{name} at {size} {unit}"));
                    continue;
                }
            };
            let check = if size <= cap {
                let start = Instant::now();
                let result = rustc()
                    .arg("--emit=metadata")
                    .arg("-o")
                    .arg(cases.join("check.rmeta"))
                    .arg(&file)
                    .output()?;
                if result.status.success() {
                    format!("{:.0} ms", start.elapsed().as_secs_f64() * 1000.0)
                } else {
                    broken.push(format!("{name} at {size} {unit}: the check build"));
                    "FAILED".into()
                }
            } else {
                "not run".into()
            };
            println!(
                "  {name:<9} {size:>8} {unit:<7} expand {:>6} ms (without the derive {:>5} ms)   check {check}",
                ms(with),
                ms(without)
            );
        }
    }
    ensure(broken.is_empty(), || {
        format!("failed: {}", broken.join(", "))
    })
}

fn size_depth(ctx: &Ctx) -> Outcome {
    let build = ctx.target("stress");
    std::fs::create_dir_all(&build)?;
    println!("stress: the C ABI alone");
    abi_stress(ctx, &build, "abi_stress", &["-O2"])?;
    if full() {
        println!("stress: the C ABI alone, under ASan and UBSan (timings are the sanitizers')");
        let sanitize = [
            "-O1",
            "-g",
            "-fsanitize=address,undefined",
            "-fno-sanitize-recover=all",
        ];
        abi_stress(ctx, &build, "abi_stress_sanitized", &sanitize)?;
    }
    println!("stress: through the compiler");
    through_the_compiler(ctx, &build)
}

pub const CHECKS: &[Check] = &[Check {
    name: "size-depth",
    group: "stress",
    about: "items far larger and deeper than real code, through the C ABI alone and through the compiler",
    needs: &[],
    toolchain: Toolchain::Active,
    run: size_depth,
}];
