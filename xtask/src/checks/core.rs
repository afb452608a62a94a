//! The C++ core on its own: its tests, under sanitizers, and fuzzed.

use std::path::Path;

use crate::check::{Check, Outcome, Toolchain};
use crate::ctx::Ctx;
use crate::process::run;
use crate::tools::{answers, CMAKE, LIBFUZZER, SANITIZERS, VALGRIND};

/// Configures core/ with CMake into `build` (Ninja when present, on a new
/// build directory), builds it, and runs the tests, which close with
/// `N passed, N failed`.
fn cxx_tests(ctx: &Ctx, build: &Path, sanitize: bool) -> Outcome {
    let mut configure = ctx.command("cmake");
    configure
        .arg("-S")
        .arg(ctx.path("core"))
        .arg("-B")
        .arg(build);
    if answers("ninja", &["--version"]) && !build.join("CMakeCache.txt").exists() {
        configure.args(["-G", "Ninja"]);
    }
    configure.arg(format!(
        "-DLOREWRIT_SANITIZE={}",
        if sanitize { "ON" } else { "OFF" }
    ));
    run(&mut configure)?;
    run(ctx
        .command("cmake")
        .arg("--build")
        .arg(build)
        .arg("--parallel"))?;
    let mut tests = ctx.command(build.join("lorewrit_core_tests"));
    if sanitize {
        tests
            .env("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
            .env("UBSAN_OPTIONS", "print_stacktrace=1");
    }
    run(&mut tests)
}

pub const CHECKS: &[Check] = &[
    Check {
        name: "cxx-tests",
        group: "core",
        about: "the core's C++ tests (CMake; Ninja when present)",
        needs: &[&CMAKE],
        toolchain: Toolchain::Active,
        run: |ctx| cxx_tests(ctx, &ctx.target("core"), false),
    },
    Check {
        name: "cxx-tests-sanitized",
        group: "core",
        about: "the core's C++ tests under ASan and UBSan",
        needs: &[&CMAKE, &SANITIZERS],
        toolchain: Toolchain::Active,
        run: |ctx| cxx_tests(ctx, &ctx.target("core-sanitize"), true),
    },
    Check {
        name: "fuzz-smoke",
        group: "core",
        about: "fuzz targets under ASan and UBSan: no I/O or mutable static in the core, corpus replayed (valgrind too), no heap growth or output, fuzzed briefly",
        needs: &[&LIBFUZZER, &VALGRIND],
        toolchain: Toolchain::Active,
        run: super::fuzz::fuzz_smoke,
    },
];
