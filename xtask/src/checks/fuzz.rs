//! The core fuzzed through its C ABI under ASan and UBSan, and what a
//! long-lived host needs of it:
//!   1. the targets (tokens: structured records; source: Rust source, seeded
//!      from corpus/) and their replay drivers, built with clang++;
//!   2. the core's objects reference no I/O function and define no mutable
//!      static object;
//!   3. the regressions and the seed corpus replayed;
//!   4. leaks and silence over many expansions, under LeakSanitizer, without
//!      sanitizers (the heap in use must not grow), and under valgrind;
//!   5. each target fuzzed for LOREWRIT_FUZZ_SECONDS (default 20).
//!
//! A finding is saved under the build directory's findings/; keep it as a
//! regression by copying it into core/fuzz/regressions/<target>/.

use std::path::{Path, PathBuf};
use std::process::Command;
use std::time::SystemTime;

use crate::check::{ensure, failed, Outcome, Problem};
use crate::core_sources::CoreSources;
use crate::ctx::Ctx;
use crate::process::{output, run};

const CXX: &str = "clang++";
const TARGETS: [&str; 2] = ["tokens", "source"];
const SANITIZE: [&str; 2] = ["-fsanitize=address,undefined", "-fno-sanitize-recover=all"];
/// Library calls that would make the core write somewhere.
const IO: &[&str] = &[
    "printf",
    "fprintf",
    "vfprintf",
    "puts",
    "fputs",
    "putc",
    "putchar",
    "fputc",
    "fwrite",
    "write",
    "writev",
    "perror",
    "syslog",
    "__assert_fail",
    "std::cout",
    "std::cerr",
    "std::clog",
    "std::basic_ostream",
    "std::ios_base::Init",
];

/// The files of `dir`, sorted; none if it does not exist.
fn files(dir: &Path) -> Vec<PathBuf> {
    let mut files: Vec<PathBuf> = std::fs::read_dir(dir)
        .into_iter()
        .flatten()
        .flatten()
        .map(|entry| entry.path())
        .filter(|path| path.is_file())
        .collect();
    files.sort();
    files
}

/// The newest modification among the files that every object depends on.
fn newest_input(ctx: &Ctx) -> SystemTime {
    let mut stack: Vec<PathBuf> = [
        "core/src",
        "core/include",
        "core/fuzz",
        "core/tests/support",
        "core/compile/sources.txt",
    ]
    .iter()
    .map(|dir| ctx.path(dir))
    .collect();
    let mut newest = SystemTime::UNIX_EPOCH;
    while let Some(path) = stack.pop() {
        if path.is_dir() {
            stack.extend(
                std::fs::read_dir(&path)
                    .into_iter()
                    .flatten()
                    .flatten()
                    .map(|entry| entry.path()),
            );
        } else if let Ok(modified) = path.metadata().and_then(|meta| meta.modified()) {
            newest = newest.max(modified);
        }
    }
    newest
}

/// Compiles each source into `out` with `flags`, side by side; an object
/// newer than every input is kept. Returns the objects, in order.
fn compile(
    ctx: &Ctx,
    out: &Path,
    flags: &[String],
    sources: &[PathBuf],
) -> Result<Vec<PathBuf>, Problem> {
    std::fs::create_dir_all(out)?;
    let newest = newest_input(ctx);
    let core = ctx.path("core");
    let objects: Vec<PathBuf> = sources
        .iter()
        .map(|source| {
            let name = source
                .strip_prefix(&core)
                .unwrap_or(source)
                .to_string_lossy()
                .replace('/', "_");
            out.join(format!("{name}.o"))
        })
        .collect();
    let mut children = Vec::new();
    for (source, object) in sources.iter().zip(&objects) {
        let fresh = object
            .metadata()
            .and_then(|meta| meta.modified())
            .is_ok_and(|built| built > newest);
        if !fresh {
            let child = Command::new(CXX)
                .args(flags)
                .arg("-c")
                .arg(source)
                .arg("-o")
                .arg(object)
                .spawn()?;
            children.push((source, child));
        }
    }
    let mut broken = Vec::new();
    for (source, mut child) in children {
        if !child.wait()?.success() {
            broken.push(source.display().to_string());
        }
    }
    ensure(broken.is_empty(), || {
        format!("compiling {}", broken.join(", "))
    })?;
    Ok(objects)
}

fn link(objects: &[&PathBuf], flags: &[&str], out: &Path) -> Outcome {
    run(Command::new(CXX)
        .args(flags)
        .args(objects)
        .arg("-o")
        .arg(out))
}

/// Named objects in writable sections: what a global, a static member or a
/// function-local static compiles to. Read-only-after-relocation data and
/// the unwinder's personality reference are not state.
fn writable_objects(object: &Path) -> Result<Vec<String>, Problem> {
    let sections = output(Command::new("readelf").arg("-SW").arg(object))?;
    let section_of = |index: &str| {
        sections.lines().find_map(|line| {
            let line = line.trim_start().strip_prefix('[')?;
            let (number, rest) = line.split_once(']')?;
            (number.trim() == index)
                .then(|| rest.split_whitespace().next().unwrap_or("").to_string())
        })
    };
    let symbols = output(Command::new("readelf").arg("-sW").arg(object))?;
    let mut found = Vec::new();
    for fields in symbols
        .lines()
        .map(|line| line.split_whitespace().collect::<Vec<_>>())
    {
        if fields.len() < 8 || fields[3] != "OBJECT" {
            continue;
        }
        let Some(section) = section_of(fields[6]) else {
            continue;
        };
        let writable = ["data", "bss", "tdata", "tbss"]
            .iter()
            .any(|kind| section.starts_with(&format!(".{kind}")));
        if writable && !section.starts_with(".data.rel.ro") && !fields[7].starts_with("DW.ref.") {
            found.push(format!("{}: {} in {section}", object.display(), fields[7]));
        }
    }
    Ok(found)
}

fn no_io_no_state(objects: &[PathBuf]) -> Outcome {
    let undefined = output(
        Command::new("nm")
            .args(["-C", "--undefined-only"])
            .args(objects),
    )?;
    let mut faults: Vec<String> = undefined
        .lines()
        .filter(|line| {
            IO.iter().any(|name| {
                line.split(|c: char| !(c.is_alphanumeric() || c == '_' || c == ':'))
                    .any(|word| {
                        word == *name
                            || word.starts_with(&format!("{name}::"))
                            || word.starts_with(&format!("{name}<"))
                    })
            })
        })
        .map(String::from)
        .collect();
    for object in objects {
        faults.extend(writable_objects(object)?);
    }
    ensure(faults.is_empty(), || {
        format!(
            "the core references I/O or defines mutable static data:\n{}",
            faults.join("\n")
        )
    })
}

pub fn fuzz_smoke(ctx: &Ctx) -> Outcome {
    let seconds: u32 = match std::env::var("LOREWRIT_FUZZ_SECONDS") {
        Ok(text) => text
            .parse()
            .map_err(|_| failed(format!("LOREWRIT_FUZZ_SECONDS={text} is no number")))?,
        Err(_) => 20,
    };
    let repeat = 25;
    let build = ctx.target("fuzz");
    let (fuzz, core) = (ctx.path("core/fuzz"), ctx.path("core"));
    let description = CoreSources::read(&ctx.root)?;
    let mut common: Vec<String> = ["-gdwarf-4", "-O1", "-fno-omit-frame-pointer", "-Werror"]
        .iter()
        .map(|flag| flag.to_string())
        .collect();
    common.extend(description.flags(&core));
    common.push(format!("-I{}", fuzz.display()));
    common.push(format!("-I{}", core.join("tests").display()));
    let core_sources: Vec<PathBuf> = description
        .sources
        .iter()
        .map(|source| core.join(source))
        .collect();
    let harness = [
        fuzz.join("check.cpp"),
        fuzz.join("decode.cpp"),
        core.join("tests/support/lexer.cpp"),
    ];
    let mains = [
        fuzz.join("tokens_fuzz.cpp"),
        fuzz.join("source_fuzz.cpp"),
        fuzz.join("replay.cpp"),
    ];
    let all: Vec<PathBuf> = core_sources
        .iter()
        .chain(&harness)
        .chain(&mains)
        .cloned()
        .collect();
    let (n_core, n_lib) = (core_sources.len(), core_sources.len() + harness.len());

    println!("fuzz: building into {}", build.display());
    let mut fuzz_flags = common.clone();
    fuzz_flags.extend(SANITIZE.iter().map(|flag| flag.to_string()));
    fuzz_flags.push("-fsanitize=fuzzer-no-link".into());
    let fuzzed = compile(ctx, &build.join("obj-fuzz"), &fuzz_flags, &all)?;
    let plain = compile(ctx, &build.join("obj-plain"), &common, &all)?;
    let (tokens_main, source_main, replay_main) = (n_lib, n_lib + 1, n_lib + 2);
    for (target, main) in TARGETS.iter().zip([tokens_main, source_main]) {
        let mut objects: Vec<&PathBuf> = fuzzed[..n_lib].iter().collect();
        objects.push(&fuzzed[main]);
        let fuzzer_flags = [SANITIZE[0], SANITIZE[1], "-fsanitize=fuzzer"];
        link(
            &objects,
            &fuzzer_flags,
            &build.join(format!("{target}_fuzz")),
        )?;
        objects.push(&fuzzed[replay_main]);
        link(&objects, &SANITIZE, &build.join(format!("{target}_replay")))?;
    }
    let mut objects: Vec<&PathBuf> = plain[..n_lib].iter().collect();
    objects.extend([&plain[source_main], &plain[replay_main]]);
    link(&objects, &[], &build.join("source_replay_plain"))?;

    println!("fuzz: the core calls no I/O and keeps no mutable static data");
    no_io_no_state(&plain[..n_core])?;

    let sanitized = |program: &str| {
        let mut command = Command::new(build.join(program));
        command
            .env(
                "ASAN_OPTIONS",
                "detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1",
            )
            .env("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1");
        command
    };
    println!("fuzz: replaying regressions and seeds");
    let seeds = files(&fuzz.join("corpus"));
    for target in TARGETS {
        let mut inputs = files(&fuzz.join("regressions").join(target));
        if target == "source" {
            inputs.extend(seeds.iter().cloned());
        }
        if !inputs.is_empty() {
            output(sanitized(&format!("{target}_fuzz")).args(&inputs))
                .map_err(|problem| failed(format!("replay of {target} inputs: {problem:?}")))?;
            println!("  {target}: {} inputs pass", inputs.len());
        }
    }
    ensure(!seeds.is_empty(), || "no seed in core/fuzz/corpus".into())?;

    println!("fuzz: leaks and silence over many expansions");
    let repeat_arg = repeat.to_string();
    run(sanitized("source_replay")
        .args(["--repeat", &repeat_arg])
        .args(&seeds))?;
    let token_regressions = files(&fuzz.join("regressions/tokens"));
    if !token_regressions.is_empty() {
        run(sanitized("tokens_replay")
            .args(["--repeat", &repeat_arg])
            .args(&token_regressions))?;
    }
    // glibc counts chunks held in its per-thread cache as in use: off, so
    // that the heap's size says what the program holds.
    run(Command::new(build.join("source_replay_plain"))
        .env("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0")
        .args(["--repeat", &repeat_arg])
        .args(&seeds))?;
    run(Command::new("valgrind")
        .args([
            "--quiet",
            "--leak-check=full",
            "--show-leak-kinds=definite,indirect,possible",
        ])
        .args([
            "--errors-for-leak-kinds=definite,indirect,possible",
            "--error-exitcode=1",
        ])
        .arg(build.join("source_replay_plain"))
        .args(["--repeat", &(repeat / 5 + 1).to_string()])
        .args(&seeds))?;

    println!("fuzz: {seconds} s per target");
    std::fs::create_dir_all(build.join("findings"))?;
    for target in TARGETS {
        let work = build.join("corpus").join(target);
        std::fs::create_dir_all(&work)?;
        let mut command = sanitized(&format!("{target}_fuzz"));
        command
            .arg(format!("-max_total_time={seconds}"))
            .args([
                "-timeout=10",
                "-rss_limit_mb=2048",
                "-max_len=8192",
                "-print_final_stats=1",
            ])
            .arg(format!(
                "-artifact_prefix={}/findings/{target}-",
                build.display()
            ))
            .arg(&work);
        if target == "source" {
            command
                .arg(format!("-dict={}", fuzz.join("rust.dict").display()))
                .arg(fuzz.join("corpus"));
        }
        let regressions = fuzz.join("regressions").join(target);
        if regressions.is_dir() {
            command.arg(&regressions);
        }
        let result = command.output()?;
        let log = String::from_utf8_lossy(&result.stderr);
        if !result.status.success() {
            let tail: Vec<&str> = log.lines().rev().take(60).collect();
            let tail: Vec<&str> = tail.into_iter().rev().collect();
            return Err(failed(format!(
                "{target} found a fault; input saved under {}/findings/\n{}",
                build.display(),
                tail.join("\n")
            )));
        }
        let stat = |key: &str| {
            log.lines()
                .find_map(|line| line.strip_prefix(key))
                .map(str::trim)
                .unwrap_or("?")
                .to_string()
        };
        println!(
            "  {target}: {} executions, corpus {} files, no findings",
            stat("stat::number_of_executed_units:"),
            files(&work).len()
        );
    }
    Ok(())
}
