//! The derive in rust-analyzer: its errors where rustc puts them, and its
//! documentation on hover.

use crate::check::{Check, Toolchain};
use crate::process::legacy_script;
use crate::tools::{PYTHON3, RUST_ANALYZER, RUST_SRC};

pub const CHECKS: &[Check] = &[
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
