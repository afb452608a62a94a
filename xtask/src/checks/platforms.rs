//! The platforms users build on besides this one, checked from this Linux
//! machine with their compilers and, where one runs their programs, under
//! wine or qemu. One check for each kind of target; its rows are in
//! `platforms::targets`.

use super::windows_rustc::windows_rustc;
use crate::check::{Check, Outcome, Toolchain};
use crate::ctx::Ctx;
use crate::platforms::targets::{needs, Kind, Target};
use crate::platforms::{cc_gnu, cc_msvc, host_compiler, unix, Notes, Work};
use crate::tools::{Tool, BWK_AWK, CMAKE, GXX, LLVM, MINGW_GXX, RUSTUP, WINE};

/// Each check's tools: its own, and its rows'.
type Needs = ([&'static Tool; 8], usize);
const WINDOWS: Needs = needs(Kind::CcGnu, &[&CMAKE, &GXX, &LLVM]);
const MSVC: Needs = needs(Kind::CcMsvc, &[]);
const UNIX: Needs = needs(Kind::Unix, &[&LLVM, &BWK_AWK, &CMAKE, &GXX]);
const COMPILERS: Needs = needs(Kind::HostCompiler, &[&GXX, &LLVM]);

/// Every row of `kind` through `steps`.
fn rows(ctx: &Ctx, kind: Kind, steps: fn(&Work, &Target, &mut Notes) -> Outcome) -> Outcome {
    Work::new(ctx)?.each_row(kind, steps)
}

pub const CHECKS: &[Check] = &[
    Check {
        name: "windows",
        group: "platforms",
        about: "MinGW-w64 under wine: the core's tests (CMake, the cc crate's flags at -O0 and -O3), the dumper as on Linux, the fuzz replay",
        needs: WINDOWS.0.split_at(WINDOWS.1).0,
        toolchain: Toolchain::Active,
        run: |ctx| rows(ctx, Kind::CcGnu, cc_gnu::steps),
    },
    Check {
        name: "windows-rustc",
        group: "platforms",
        about: "Windows' rustc (windows-gnu, under wine) builds the derive through the cc crate and loads it: the errors example, compat/cc, the derive's errors as on Linux, lorewrit's tests",
        needs: &[&WINE, &MINGW_GXX, &RUSTUP],
        toolchain: Toolchain::Pinned,
        run: windows_rustc,
    },
    Check {
        name: "msvc",
        group: "platforms",
        about: "each core source and the unity unit through clang's cl driver with the cc crate's msvc flags, /Zs",
        needs: MSVC.0.split_at(MSVC.1).0,
        toolchain: Toolchain::Active,
        run: |ctx| rows(ctx, Kind::CcMsvc, cc_msvc::steps),
    },
    Check {
        name: "unix-targets",
        group: "platforms",
        about: "build.rs's Unix path for aarch64 and x86_64 macOS (zig) and aarch64 Linux (qemu): archive or objects, symbols, link lines, object format; aarch64 Linux's tests and dump as x86_64's",
        needs: UNIX.0.split_at(UNIX.1).0,
        toolchain: Toolchain::Active,
        run: |ctx| rows(ctx, Kind::Unix, unix::steps),
    },
    Check {
        name: "compilers",
        group: "platforms",
        about: "the dumper under g++ and clang++: the same items, the same dump",
        needs: COMPILERS.0.split_at(COMPILERS.1).0,
        toolchain: Toolchain::Active,
        run: |ctx| rows(ctx, Kind::HostCompiler, host_compiler::steps),
    },
];
