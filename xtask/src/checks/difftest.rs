//! The core's reading of real items against a Rust parser's.

use crate::check::{Check, Outcome, Toolchain};
use crate::ctx::Ctx;
use crate::process::run;

/// difftest's own tests (the curated cases among them), then its quick run
/// over the crates `difftest/corpus/Cargo.lock` pins: the binary fetches
/// them, and fails on a difference, an expansion that does not read as Rust,
/// a corpus it cannot fetch, or fewer items than its floor. difftest is a
/// workspace of its own, built in its own target directory.
fn parser_diff(ctx: &Ctx) -> Outcome {
    let dir = ctx.path("difftest");
    run(ctx
        .cargo()
        .current_dir(&dir)
        .args(["test", "--locked", "--quiet"]))?;
    run(ctx
        .cargo()
        .current_dir(&dir)
        .args(["run", "--locked", "--quiet", "--", "--quick"]))
}

pub const CHECKS: &[Check] = &[Check {
    name: "parser-diff",
    group: "difftest",
    about: "the core's derive-input parser against syn over real crates and the curated cases",
    needs: &[],
    toolchain: Toolchain::Active,
    run: parser_diff,
}];
