//! The crate through the real compiler: build, clippy, run-pass tests and
//! doctests, and the diagnostics compared with the pinned compiler's text.

use crate::check::{ensure, Check, Outcome, Toolchain};
use crate::ctx::Ctx;
use crate::process::{output, run};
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
        run: diagnostics,
    },
];

/// The trybuild cases, on the pinned toolchain. Their build script ignores
/// them on any other rustc, so the check first makes sure that this one is
/// not ignored: else it would pass comparing nothing.
fn diagnostics(ctx: &Ctx) -> Outcome {
    let test = ["test", "--package", "lorewrit-diagnostics", "--locked"];
    let ignored = output(ctx.cargo().args(test).args(["--", "--list", "--ignored"]))?;
    let listed = ignored.lines().any(|line| line.ends_with(": test"));
    ensure(!listed, || {
        "ignored on the pinned toolchain: tests/diagnostics/build.rs takes it for another".into()
    })?;
    run(ctx.cargo().args(test))
}
