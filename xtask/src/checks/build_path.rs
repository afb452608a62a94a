//! How the crate compiles its core: without a compiler, through a wrapper,
//! on the cc crate's path, in unity units, as an archive, and under each
//! compiler without a warning.

use crate::check::{Check, Toolchain};
use crate::process::legacy_script;
use crate::tools::{AR, CLANGXX, GXX};

pub const CHECKS: &[Check] = &[
    Check {
        name: "no-cxx",
        group: "build-path",
        about: "without a C++ compiler the build stops with a short message saying what it tried",
        needs: &[],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "compat/run.sh", &["no-cxx"]),
    },
    Check {
        name: "wrapper",
        group: "build-path",
        about: "the core compiles through RUSTC_WRAPPER's sccache and its kind, as with the cc crate",
        needs: &[],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "compat/run.sh", &["wrapper"]),
    },
    Check {
        name: "cc-build",
        group: "build-path",
        about: "the cc crate's build path (hosts other than Unix), on this host",
        needs: &[],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "compat/run.sh", &["cc-build"]),
    },
    Check {
        name: "units",
        group: "build-path",
        about: "build.sh's unity units hold each source once, at every job count",
        needs: &[],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "compat/run.sh", &["units"]),
    },
    Check {
        name: "archive",
        group: "build-path",
        about: "the archive path (macOS and other linkers) builds a working crate; each OS's link form",
        needs: &[&AR],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "compat/run.sh", &["archive"]),
    },
    Check {
        name: "g++",
        group: "build-path",
        about: "the core compiles without a warning under g++, and the crate works with CXX=g++",
        needs: &[&GXX],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "compat/run.sh", &["g++"]),
    },
    Check {
        name: "clang++",
        group: "build-path",
        about: "the core compiles without a warning under clang++, and the crate works with CXX=clang++",
        needs: &[&CLANGXX],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "compat/run.sh", &["clang++"]),
    },
];
