//! The crate through the real compiler: build, clippy, run-pass tests and
//! doctests, and the diagnostics compared with the pinned compiler's text.

use crate::check::{Check, Toolchain};
use crate::process::run;
use crate::tools::CLIPPY;

pub const CHECKS: &[Check] = &[
    Check {
        name: "build",
        group: "rust",
        about: "the workspace and all its targets build",
        needs: &[],
        toolchain: Toolchain::ActiveAndStable,
        run: |ctx| {
            run(ctx
                .cargo()
                .args(["build", "--workspace", "--all-targets", "--locked"]))
        },
    },
    Check {
        name: "clippy",
        group: "rust",
        about: "clippy finds nothing, warnings denied",
        needs: &[&CLIPPY],
        toolchain: Toolchain::ActiveAndStable,
        run: |ctx| {
            run(ctx.cargo().args([
                "clippy",
                "--workspace",
                "--all-targets",
                "--locked",
                "--",
                "-D",
                "warnings",
            ]))
        },
    },
    Check {
        name: "tests",
        group: "rust",
        about: "run-pass tests, doctests and the runner's own tests",
        needs: &[],
        toolchain: Toolchain::ActiveAndStable,
        run: |ctx| {
            run(ctx.cargo().args([
                "test",
                "--workspace",
                "--locked",
                "--exclude",
                "lorewrit-diagnostics",
            ]))
        },
    },
    Check {
        name: "diagnostics",
        group: "rust",
        about:
            "the derive's errors as rustc shows them (trybuild), in the pinned compiler's wording",
        needs: &[],
        toolchain: Toolchain::Pinned,
        run: |ctx| {
            run(ctx
                .cargo()
                .args(["test", "--package", "lorewrit-diagnostics", "--locked"]))
        },
    },
];
