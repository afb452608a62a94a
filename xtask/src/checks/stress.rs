//! Items far larger and deeper than real code.

use crate::check::{Check, Toolchain};
use crate::process::legacy_script;
use crate::tools::PYTHON3;

pub const CHECKS: &[Check] = &[Check {
    name: "size-depth",
    group: "stress",
    about: "size and depth through the C ABI and the compiler, and through rust-analyzer's proc-macro server",
    needs: &[&PYTHON3],
    toolchain: Toolchain::Active,
    run: |ctx| legacy_script(ctx, "stress/run.sh", &["--quick"]),
}];
