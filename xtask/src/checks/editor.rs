//! The derive in rust-analyzer: its errors where rustc puts them, and its
//! documentation on hover.

use crate::check::{failed, missing, Check, Outcome, Toolchain};
use crate::ctx::Ctx;
use crate::process::legacy_script;
use crate::tools::{PYTHON3, RUST_ANALYZER, RUST_SRC};

/// stress/ra-server.py over the release library; its exit status 2 says
/// that the toolchain has no server, or one of a protocol it does not speak.
fn ra_server(ctx: &Ctx) -> Outcome {
    let library = super::stress::proc_macro_library(ctx, &ctx.target("stress/cargo"))?;
    let status = ctx
        .command("python3")
        .arg(ctx.path("stress/ra-server.py"))
        .arg(&library)
        .arg("--quick")
        .env("LOREWRIT_STRESS_BUILD", ctx.target("stress"))
        .status()?;
    match status.code() {
        Some(0) => Ok(()),
        Some(2) => Err(missing(
            "rust-analyzer's proc-macro server, of a protocol the driver speaks (see above)",
        )),
        _ => Err(failed(format!("stress/ra-server.py exited with {status}"))),
    }
}

pub const CHECKS: &[Check] = &[
    Check {
        name: "ra-server",
        group: "editor",
        about: "rust-analyzer's proc-macro server expands the stress cases",
        needs: &[&PYTHON3],
        toolchain: Toolchain::Active,
        run: ra_server,
    },
    Check {
        name: "ra-diagnostics",
        group: "editor",
        about: "rust-analyzer shows the derive's errors at rustc's lines and columns, editions 2015 to 2024, with and without the prelude, no_std",
        needs: &[&RUST_ANALYZER, &RUST_SRC, &PYTHON3],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "compat/run.sh", &["ra-diagnostics"]),
    },
    Check {
        name: "ra-hover",
        group: "editor",
        about: "rust-analyzer shows the derive's documentation on hover, in a use and in derive lists",
        needs: &[&RUST_ANALYZER, &RUST_SRC, &PYTHON3],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "compat/run.sh", &["ra-hover"]),
    },
];
