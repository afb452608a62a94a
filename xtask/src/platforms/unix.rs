//! build.rs's Unix path for a target other than this machine's, for real:
//! settings.awk under BWK awk (the awk macOS ships) and under the system's,
//! then build.sh, with the variables cargo gives a build script for the
//! target and the row's compiler as CXX. Every unit compiles without a
//! warning; the archive or the objects build.sh links hold exactly the
//! units compiled, in the row's format, with the ABI's symbols; the link
//! lines are the row's; the core's tests link as those lines say, and a
//! `-shared` stub as a library that exports the ABI. Where the row has a
//! runner, the tests run, so do the CMake build's, and the dumper's output
//! is the reference's byte for byte.

use std::path::{Path, PathBuf};

use super::targets::{CoreLink, Runner, Target};
use super::{
    cmake_tests, compile, dump_matches, formats_are, harness_includes, on_path, run_tests, Cxx,
    Notes, Work, ABI_SYMBOLS,
};
use crate::check::{ensure, failed, missing, Outcome, Problem};
use crate::outdiff::DUMPER_OPT;
use crate::process::{capture, output, quoted};
use crate::recorder::{self, Recorder};

/// A library as the proc macro is one: its code calls the ABI, which the
/// core must supply and the library export.
const STUB: &str = r#"#include "lorewrit/abi.h"
extern "C" void lorewrit_stub(const lw_token* tokens, size_t count, const char* text, size_t len) {
  lw_output out{};
  lw_derive_display(tokens, count, text, len, &out);
  lw_output_free(&out);
}
"#;

/// One run of settings.awk and build.sh.
struct Build {
    dir: PathBuf,
    out: PathBuf,
    /// What they printed, stdout and stderr.
    said: String,
    /// The units the recorder saw compiled, as object names, sorted.
    compiled: Vec<String>,
}

impl Build {
    /// The values of build.sh's `cargo:KEY=` lines, in order.
    fn lines(&self, key: &str) -> Vec<&str> {
        let prefix = format!("cargo:{key}=");
        self.said
            .lines()
            .filter_map(|line| line.strip_prefix(prefix.as_str()))
            .collect()
    }
}

/// The variables cargo sets for a build script's cfg, read off rustc for
/// `triple`: `CARGO_CFG_<NAME>` with the values joined by commas.
fn cargo_cfg(work: &Work, triple: &str) -> Result<Vec<(String, String)>, Problem> {
    let printed = output(
        work.ctx
            .command("rustc")
            .args(["--print", "cfg", "--target", triple]),
    )?;
    let mut cfg: Vec<(String, String)> = Vec::new();
    for line in printed.lines() {
        let (name, value) = match line.split_once('=') {
            Some((name, value)) => (name, value.trim_matches('"')),
            None => (line, ""),
        };
        let key = format!("CARGO_CFG_{}", name.to_uppercase());
        match cfg.iter_mut().find(|(known, _)| *known == key) {
            Some((_, values)) if !value.is_empty() => {
                values.push(',');
                values.push_str(value);
            }
            Some(_) => {}
            None => cfg.push((key, value.to_string())),
        }
    }
    ensure(cfg.iter().any(|(key, _)| key == "CARGO_CFG_UNIX"), || {
        format!("rustc says {triple} is no Unix target")
    })?;
    Ok(cfg)
}

/// settings.awk run with `awk` as cargo runs build.rs for `row`, into
/// `dir`/out, with `real` as the compiler.
fn build(
    work: &Work,
    row: &Target,
    real: &Cxx,
    cfg: &[(String, String)],
    awk: &Path,
    dir: &Path,
) -> Result<Build, Problem> {
    let ctx = work.ctx;
    let (bin, out) = (dir.join("bin"), dir.join("out"));
    std::fs::create_dir_all(&bin)?;
    std::fs::create_dir_all(&out)?;
    // CXX is the row's compiler behind the recorder, which notes each call
    // and runs the rest of its words: the units build.sh compiled are the
    // sources under OUT_DIR it saw.
    let recorder = Recorder::new(&recorder::program(ctx)?, &bin, &["record"])?;
    let mut cxx = vec![recorder.path("record").display().to_string()];
    cxx.push(real.program.display().to_string());
    cxx.extend(real.args.iter().cloned());
    std::os::unix::fs::symlink(awk, bin.join("awk"))?;
    let path = std::env::var_os("PATH").unwrap_or_default();
    let path =
        std::env::join_paths(std::iter::once(bin.clone()).chain(std::env::split_paths(&path)))
            .map_err(|error| failed(error.to_string()))?;
    let host = output(ctx.command("rustc").arg("-vV"))?
        .lines()
        .find_map(|line| line.strip_prefix("host: ").map(str::to_string))
        .ok_or_else(|| failed("rustc -vV names no host"))?;
    let mut command = ctx.command(bin.join("awk"));
    // What cargo sets for a build script that settings.awk and build.sh
    // read, and the rest of the target's description. CXX under the
    // target's own name, which holds '-', AR under the underscored one, as
    // cross builds set them. AR is LLVM's: binutils' ar writes no symbol
    // index for Mach-O objects, without which Apple's linker finds nothing.
    command
        .args(["-f", "core/compile/settings.awk"])
        .env_clear()
        .env("PATH", path)
        .env(
            "HOME",
            std::env::var_os("HOME").unwrap_or_else(|| "/".into()),
        )
        .env("CARGO_MANIFEST_DIR", &ctx.root)
        .env("OUT_DIR", &out)
        .env("TARGET", row.triple)
        .env("HOST", host)
        .env("NUM_JOBS", "3")
        .env("OPT_LEVEL", "0")
        .env("DEBUG", "false")
        .env("PROFILE", "debug")
        .env("CARGO_PKG_NAME", "lorewrit")
        .env(format!("CXX_{}", row.triple), cxx.join(" "))
        .env(format!("AR_{}", row.triple.replace('-', "_")), "llvm-ar")
        .envs(cfg.iter().map(|(key, value)| (key, value)))
        .envs(real.env.iter().map(|(key, value)| (key, value)));
    recorder.apply(&mut command);
    let ran = capture(&mut command)?;
    let said = format!(
        "{}{}",
        String::from_utf8_lossy(&ran.stdout),
        String::from_utf8_lossy(&ran.stderr)
    );
    ensure(ran.status.success(), || {
        format!(
            "settings.awk under {} failed ({}):\n{}",
            awk.display(),
            ran.status,
            quoted(&said)
        )
    })?;
    let mut compiled: Vec<String> = recorder
        .calls()?
        .iter()
        .flat_map(|call| call.args.iter())
        .filter_map(|arg| Path::new(arg).strip_prefix(&out).ok())
        .filter(|source| source.extension().is_some_and(|ext| ext == "cpp"))
        .map(|source| format!("{}.o", source.display()))
        .collect();
    compiled.sort();
    Ok(Build {
        dir: dir.to_path_buf(),
        out,
        said,
        compiled,
    })
}

/// What build.sh must have done, whichever awk started it.
fn built(ctx: &crate::ctx::Ctx, row: &Target, build: &Build) -> Outcome {
    let link = row
        .link
        .ok_or_else(|| failed(format!("{}: the table gives no link line", row.name)))?;
    let shown = || format!("\n{}", quoted(&build.said));
    ensure(
        !build.compiled.is_empty()
            && !build
                .said
                .lines()
                .any(|line| line.starts_with("cargo:warning="))
            && build.said.lines().all(|line| line.starts_with("cargo:")),
        || {
            format!(
                "build.sh did not compile the core without a word:{}",
                shown()
            )
        },
    )?;
    let libs = build.lines("rustc-link-lib");
    let mut expected: Vec<String> = match link.core {
        CoreLink::Archive => vec!["static=lorewrit_core".into()],
        CoreLink::Objects => build
            .compiled
            .iter()
            .map(|unit| format!("static:+verbatim={unit}"))
            .collect(),
    };
    expected.push(link.stdlib.into());
    let mut sorted: Vec<String> = libs.iter().map(|lib| lib.to_string()).collect();
    sorted.sort();
    let mut wanted = expected.clone();
    wanted.sort();
    ensure(
        sorted == wanted && libs.last() == Some(&link.stdlib),
        || format!("build.sh links {libs:?}, not {expected:?} (the C++ library last)"),
    )?;
    let search = format!("native={}", build.out.display());
    ensure(
        build.lines("rustc-link-search").contains(&search.as_str()),
        || {
            format!(
                "build.sh names another library directory than OUT_DIR:{}",
                shown()
            )
        },
    )?;
    let files = core_files(row, build)?;
    if link.core == CoreLink::Archive {
        let mut members: Vec<String> = output(ctx.command("llvm-ar").arg("t").arg(&files[0]))?
            .lines()
            .map(str::to_string)
            .collect();
        members.sort();
        ensure(members == build.compiled, || {
            format!(
                "the archive holds {members:?}, the units compiled are {:?}",
                build.compiled
            )
        })?;
    }
    Ok(())
}

/// The files build.sh hands the linker: the archive, or the objects.
fn core_files(row: &Target, build: &Build) -> Result<Vec<PathBuf>, Problem> {
    let link = row
        .link
        .ok_or_else(|| failed(format!("{}: the table gives no link line", row.name)))?;
    Ok(match link.core {
        CoreLink::Archive => vec![build.out.join("liblorewrit_core.a")],
        CoreLink::Objects => build
            .compiled
            .iter()
            .map(|unit| build.out.join(unit))
            .collect(),
    })
}

/// The linker's arguments that cargo's link lines amount to.
fn link_args(build: &Build) -> Vec<String> {
    let mut args: Vec<String> = build
        .lines("rustc-link-search")
        .iter()
        .map(|dir| format!("-L{}", dir.trim_start_matches("native=")))
        .collect();
    for lib in build.lines("rustc-link-lib") {
        args.push(
            if let Some(object) = lib.strip_prefix("static:+verbatim=") {
                build.out.join(object).display().to_string()
            } else {
                format!("-l{}", lib.trim_start_matches("static="))
            },
        );
    }
    args
}

pub fn steps(work: &Work, row: &Target, notes: &mut Notes) -> Outcome {
    let ctx = work.ctx;
    let dir = ctx.fresh_dir(&row.slug())?;
    let real = Cxx::of(ctx, row)?;
    let cfg = cargo_cfg(work, row.triple)?;
    let bwk_awk = on_path("original-awk")
        .ok_or_else(|| missing("original-awk not found: apt-get install original-awk"))?;
    let system_awk = on_path("awk").ok_or_else(|| missing("awk not found"))?;
    let (first, second) = std::thread::scope(|scope| {
        let first = scope.spawn(|| build(work, row, &real, &cfg, &bwk_awk, &dir.join("bwk-awk")));
        let second = build(work, row, &real, &cfg, &system_awk, &dir.join("system-awk"));
        (first.join(), second)
    });
    let (bwk, system) = (first.map_err(|_| failed("a build panicked"))??, second?);
    for build in [&bwk, &system] {
        built(ctx, row, build)?;
    }
    // The two awks, run alike, differ only in where they built.
    let (left, right) = (
        bwk.said.replace(&bwk.dir.display().to_string(), "DIR"),
        system
            .said
            .replace(&system.dir.display().to_string(), "DIR"),
    );
    ensure(left == right, || {
        format!(
            "settings.awk under BWK awk and under {} start different builds:\n{left}\n--\n{right}",
            system_awk.display()
        )
    })?;
    let files = core_files(row, &bwk)?;
    formats_are(ctx, row, &files)?;
    // An archive's symbol index, which Apple's linker needs, or what the
    // objects define.
    let archive = row.link.is_some_and(|link| link.core == CoreLink::Archive);
    let symbols = if archive {
        output(ctx.command("llvm-nm").arg("--print-armap").args(&files))?
    } else {
        output(
            ctx.command("llvm-nm")
                .args(["--extern-only", "--defined-only"])
                .args(&files),
        )?
    };
    for name in ABI_SYMBOLS {
        let symbol = row.symbol(name);
        let (index, defined) = (
            format!("{symbol} in lorewrit_core_"),
            format!(" T {symbol}"),
        );
        let found = symbols.lines().any(|line| {
            if archive {
                line.starts_with(&index)
            } else {
                line.ends_with(&defined)
            }
        });
        ensure(found, || {
            format!(
                "the core's {} lacks {symbol}",
                if archive {
                    "symbol index"
                } else {
                    "objects' symbols"
                }
            )
        })?;
    }

    // The core's tests and a library, compiled and linked as cargo's link
    // lines say.
    let cxx = &real;
    let link = link_args(&bwk);
    let mut flags = vec![DUMPER_OPT.to_string()];
    flags.extend(work.core_flags());
    flags.extend(harness_includes());
    let stub_source = dir.join("stub.cpp");
    std::fs::write(&stub_source, STUB)?;
    let mut stub_flags = vec![format!("-std={}", work.core.standard), "-fPIC".into()];
    stub_flags.extend(work.core.warnings.iter().cloned());
    stub_flags.push("-Icore/include".into());
    let tests = compile(ctx, cxx, &dir.join("tests"), &flags, &work.test_sources)?;
    let stub = compile(
        ctx,
        cxx,
        &dir.join("stub"),
        &stub_flags,
        &[stub_source.display().to_string()],
    )?;
    let mut program_link = link.clone();
    if row.runner.links_static() {
        program_link.push("-static".into());
    }
    let tests = cxx.link(ctx, &tests, &program_link, &dir.join("lorewrit_core_tests"))?;
    let library = dir.join(if row.is_apple() {
        "liblorewrit_stub.dylib"
    } else {
        "liblorewrit_stub.so"
    });
    let mut shared = vec!["-shared".to_string()];
    shared.extend(link.iter().cloned());
    cxx.link(ctx, &stub, &shared, &library)?;
    formats_are(ctx, row, &[tests.clone(), library.clone()])?;
    let exports = output(
        ctx.command("llvm-nm")
            .args(["--extern-only", "--defined-only"])
            .arg(&library),
    )?;
    for name in ABI_SYMBOLS.iter().chain(&["lorewrit_stub"]) {
        let symbol = row.symbol(name);
        ensure(
            exports
                .lines()
                .any(|line| line.ends_with(&format!(" T {symbol}"))),
            || format!("the stub library does not export {symbol}"),
        )?;
    }
    notes.say(format!(
        "build.sh: {} units, links {}; the tests and the stub link as {}",
        bwk.compiled.len(),
        bwk.lines("rustc-link-lib").join(" "),
        row.format.unwrap_or_default()
    ));
    if row.runner == Runner::None {
        return Ok(());
    }

    run_tests(ctx, row, "with build.sh's core", &tests, notes)?;
    let cmake = cmake_tests(work, row, cxx, &dir.join("cmake"))?;
    formats_are(ctx, row, std::slice::from_ref(&cmake))?;
    run_tests(ctx, row, "CMake", &cmake, notes)?;
    let dumper = super::dumper(work, cxx, &dir, &program_link)?;
    dump_matches(work, row, &dumper, &dir, notes)
}
