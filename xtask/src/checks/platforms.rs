//! The platforms users build on besides Linux, checked from this machine.

use crate::check::{Check, Toolchain};
use crate::process::legacy_script;
use crate::tools::{BWK_AWK, CLANGXX, CMAKE, GXX, LLVM, MINGW_GXX, WINE, ZIG};

pub const CHECKS: &[Check] = &[
    Check {
        name: "windows",
        group: "platforms",
        about: "MinGW-w64 under wine: the core's tests (CMake, the cc crate's flags at -O0 and -O3), the dumper as on Linux, the fuzz replay",
        needs: &[&MINGW_GXX, &WINE, &CMAKE],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "tools/platforms", &["windows"]),
    },
    Check {
        name: "msvc",
        group: "platforms",
        about: "each core source and the unity unit through clang's cl driver with the cc crate's msvc flags, /Zs",
        needs: &[&CLANGXX],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "tools/platforms", &["msvc"]),
    },
    Check {
        name: "macos",
        group: "platforms",
        about: "build.rs's Unix path with zig for aarch64 and x86_64 macOS: archive, symbol index, link lines, Mach-O",
        needs: &[&ZIG, &LLVM, &BWK_AWK],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "tools/platforms", &["macos"]),
    },
    Check {
        name: "compilers",
        group: "platforms",
        about: "the dumper under g++ and clang++: the same items, the same dump",
        needs: &[&GXX, &CLANGXX],
        toolchain: Toolchain::Active,
        run: |ctx| legacy_script(ctx, "tools/platforms", &["compilers"]),
    },
];
