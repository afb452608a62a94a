//! The core's reading of real items against a Rust parser's.

use crate::check::{Check, Toolchain};
use crate::process::legacy_script;

pub const CHECKS: &[Check] = &[Check {
    name: "parser-diff",
    group: "difftest",
    about: "the core's derive-input parser against syn over real crates and the curated cases",
    needs: &[],
    toolchain: Toolchain::Active,
    run: |ctx| legacy_script(ctx, "difftest/run.sh", &["--quick"]),
}];
