//! The C++ core on its own: its tests, under sanitizers, and fuzzed.

use crate::check::{Check, Toolchain};
use crate::process::legacy_script;
use crate::tools::{CMAKE, LIBFUZZER, SANITIZERS, VALGRIND};

pub const CHECKS: &[Check] = &[
    Check {
        name: "cxx-tests",
        group: "core",
        about: "the core's C++ tests (CMake; Ninja when present)",
        needs: &[&CMAKE],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "core/tests/run.sh", &[]),
    },
    Check {
        name: "cxx-tests-sanitized",
        group: "core",
        about: "the core's C++ tests under ASan and UBSan",
        needs: &[&CMAKE, &SANITIZERS],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "core/tests/run.sh", &["--sanitize"]),
    },
    Check {
        name: "fuzz-smoke",
        group: "core",
        about: "the fuzz targets built, their corpus replayed (under valgrind too), fuzzed briefly",
        needs: &[&LIBFUZZER, &VALGRIND],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "core/fuzz/run.sh", &["--smoke"]),
    },
];
