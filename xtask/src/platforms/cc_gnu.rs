//! build.rs's cc path with a GNU-like cross compiler (MinGW-w64): the
//! core's tests built with CMake and as the cc crate compiles the core, at
//! -O0 and -O3, run under the row's runner; the dumper, whose output must be
//! the reference's; and the fuzz replay driver, whose heap must not grow.
//! Nothing may warn.

use std::path::Path;

use super::targets::{Compiler, Target};
use super::{
    cc_flags, cmake_tests, compile, dump_matches, formats_are, harness_includes, object_of, run_on,
    run_tests, unity_unit, Cxx, Notes, Work,
};
use crate::check::{ensure, failed, Outcome, Problem};
use crate::outdiff::DUMPER_SOURCES;

/// Built with the -O3 core besides the tests: the dumper's and the replay
/// driver's own sources.
const EXTRA_AT_O3: &[&str] = &[
    "core/fuzz/decode.cpp",
    "core/fuzz/replay.cpp",
    "core/fuzz/source_fuzz.cpp",
    "tools/outdump.cpp",
];
const REPLAY: &[&str] = &[
    "core/fuzz/replay.cpp",
    "core/fuzz/source_fuzz.cpp",
    "core/fuzz/check.cpp",
    "core/tests/support/lexer.cpp",
];

pub fn steps(work: &Work, row: &Target, notes: &mut Notes) -> Outcome {
    let ctx = work.ctx;
    let dir = ctx.fresh_dir(&row.slug())?;
    let cxx = Cxx::of(ctx, row)?;
    let Compiler::Program(program) = row.compiler else {
        return Err(failed(format!(
            "{}: the cc path takes a compiler program",
            row.name
        )));
    };
    let unit = unity_unit(work, &dir.join("lorewrit_core.cpp"))?;
    let link = ["-static".to_string()];
    let (cmake, levels) = std::thread::scope(|scope| {
        let cmake = scope.spawn(|| cmake_tests(work, row, &cxx, &dir.join("cmake")));
        let levels: Vec<_> = [0, 3]
            .into_iter()
            .map(|level| {
                let (cxx, dir, unit, link) = (&cxx, &dir, &unit, &link);
                scope.spawn(move || -> Result<Vec<String>, Problem> {
                    let (flags, _) = cc_flags(work, row, Path::new(program), level)?;
                    let out = dir.join(format!("O{level}"));
                    compile(ctx, cxx, &out, &flags, std::slice::from_ref(unit))?;
                    let mut harness = flags.clone();
                    harness.extend(harness_includes());
                    let mut sources = work.test_sources.clone();
                    if level == 3 {
                        sources.extend(EXTRA_AT_O3.iter().map(|source| source.to_string()));
                    }
                    compile(ctx, cxx, &out, &harness, &sources)?;
                    let mut objects = vec![unit.clone()];
                    objects.extend(work.test_sources.iter().cloned());
                    cxx.link(
                        ctx,
                        &objects_in(&out, &objects),
                        link,
                        &dir.join(row.exe(&format!("tests-O{level}"))),
                    )?;
                    Ok(flags)
                })
            })
            .collect();
        (
            cmake.join(),
            levels
                .into_iter()
                .map(|handle| handle.join())
                .collect::<Vec<_>>(),
        )
    });
    let cmake = cmake.map_err(|_| failed("the CMake build panicked"))??;
    for level in levels {
        let flags = level.map_err(|_| failed("a build panicked"))??;
        notes.say(format!("cc's flags: {}", flags.join(" ")));
    }

    // The dumper and the replay driver with the -O3 core.
    let o3 = dir.join("O3");
    let with_core = |sources: &[&str]| {
        let mut all = vec![unit.clone()];
        all.extend(sources.iter().map(|source| source.to_string()));
        objects_in(&o3, &all)
    };
    let dumper = cxx.link(
        ctx,
        &with_core(DUMPER_SOURCES),
        &link,
        &dir.join(row.exe("outdump")),
    )?;
    let replay = cxx.link(ctx, &with_core(REPLAY), &link, &dir.join(row.exe("replay")))?;
    let programs = [
        cmake.clone(),
        dir.join(row.exe("tests-O0")),
        dir.join(row.exe("tests-O3")),
    ];
    formats_are(
        ctx,
        row,
        &[programs.to_vec(), vec![dumper.clone(), replay.clone()]].concat(),
    )?;
    for (label, program) in ["CMake", "cc at -O0", "cc at -O3"].iter().zip(&programs) {
        run_tests(ctx, row, label, program, notes)?;
    }
    dump_matches(work, row, &dumper, &dir, notes)?;

    let mut args = vec!["--repeat".to_string(), "25".to_string()];
    args.extend(work.seeds.iter().cloned());
    let ran = run_on(ctx, row, &replay, &args)?;
    let said = format!(
        "{}{}",
        String::from_utf8_lossy(&ran.stdout),
        String::from_utf8_lossy(&ran.stderr)
    )
    .replace('\r', "");
    for line in said.lines() {
        notes.say(line.to_string());
    }
    ensure(said.contains("heap in use unchanged"), || {
        format!("the replay driver checked no heap growth:\n{said}")
    })
}

fn objects_in(dir: &Path, sources: &[String]) -> Vec<String> {
    sources
        .iter()
        .map(|source| object_of(dir, source).display().to_string())
        .collect()
}
