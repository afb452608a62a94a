//! The repository's own files: the hosted workflow and the bench's README
//! section.

use crate::check::{Check, Toolchain};
use crate::process::legacy_script;
use crate::tools::{ACTIONLINT, PYTHON3, SHELLCHECK};

pub const CHECKS: &[Check] = &[
    Check {
        name: "workflow-lint",
        group: "repo",
        about: "actionlint and shellcheck pass the hosted workflow, and reject three copies broken in one place each",
        needs: &[&ACTIONLINT, &SHELLCHECK],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "tools/lint-workflow", &[]),
    },
    Check {
        name: "bench-readme",
        group: "repo",
        about: "the README's benchmark section is what bench/results/results.json makes (no timing)",
        needs: &[&PYTHON3],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "bench/run", &["--readme-check"]),
    },
];
