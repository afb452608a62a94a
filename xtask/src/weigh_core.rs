//! `cargo xtask weigh-core [RUNS]`: measures what each source of the C++
//! core costs to compile and writes core/compile/weights.txt, by which
//! core/compile/build.sh deals the sources into its unity units. Run it when
//! sources come or go, or one grows or shrinks much; a source that
//! weights.txt lacks still builds, weighing the mean. RUNS is how many
//! times each unit is compiled (default 5).
//!
//! The compiler is CXX or c++ (g++ on Debian), with the flags build.sh
//! gives it in an unoptimised debug build, which is how proc macros are
//! built: the command is taken from build.sh itself, with the recorder as
//! the compiler. A source's weight is the median CPU time (user + system, ms)
//! of a unit that holds it alone, less what any unit costs whatever it
//! holds (the compiler's start, shared headers), which is what two sources
//! save in one unit (see `weigh`). Measure on an otherwise idle machine;
//! build.sh reads weights.txt byte by byte, so it stays bare.

use std::collections::HashMap;
use std::ffi::OsString;
use std::path::Path;
use std::process::{Command, ExitCode, Stdio};

use crate::check::{failed, missing, Problem};
use crate::core_sources::CoreSources;
use crate::ctx::Ctx;
use crate::process::{output, run};
use crate::recorder::{self, Recorder};
use crate::tools::answers;

const USAGE: &str = "usage: cargo xtask weigh-core [RUNS]";

pub fn main(root: &Path, args: &[String]) -> ExitCode {
    let runs = match args {
        [] => Some(5),
        [runs] => runs.parse::<usize>().ok().filter(|&runs| runs > 0),
        _ => None,
    };
    let Some(runs) = runs else {
        eprintln!("{USAGE}");
        return ExitCode::from(2);
    };
    let result = Ctx::new(root, false, None, "weigh-core")
        .map_err(Problem::from)
        .and_then(|ctx| {
            let result = weigh(&ctx, runs);
            ctx.remove_scratch();
            result
        });
    match result {
        Ok(()) => ExitCode::SUCCESS,
        Err(Problem::Missing(why)) => {
            eprintln!("weigh-core: {why}");
            ExitCode::from(77)
        }
        Err(Problem::Failed(why)) => {
            eprintln!("weigh-core: {why}");
            ExitCode::FAILURE
        }
    }
}

/// The compiler CXX names, as words: a program and its first arguments.
fn compiler() -> Vec<String> {
    let cxx = std::env::var("CXX").unwrap_or_default();
    let cxx = if cxx.is_empty() {
        "c++".to_string()
    } else {
        cxx
    };
    cxx.split_whitespace().map(String::from).collect()
}

fn weigh(ctx: &Ctx, runs: usize) -> Result<(), Problem> {
    let compiler = compiler();
    let found = compiler.split_first().is_some_and(|(program, args)| {
        let mut probe: Vec<&str> = args.iter().map(String::as_str).collect();
        probe.push("--version");
        answers(program, &probe)
    });
    if !found {
        let cxx = std::env::var("CXX").unwrap_or_else(|_| "c++".into());
        return Err(missing(format!("{cxx} not found")));
    }
    let unit = Unit::captured(ctx, compiler.clone())?;
    let sources = CoreSources::read(&ctx.root)?.sources;

    let mut alone = HashMap::new();
    for path in &sources {
        let cost = unit.cost(ctx, &[path], runs)?;
        eprintln!("weigh-core: {path} alone: {cost} ms");
        alone.insert(path.as_str(), cost);
    }
    // What a unit costs whatever it holds is what two sources save
    // together: measured on pairs as build.sh makes them at high job
    // counts, where it matters most, the heaviest source with the lightest
    // and so on inwards.
    let mut heaviest: Vec<&str> = sources.iter().map(String::as_str).collect();
    heaviest.sort_by_key(|path| std::cmp::Reverse(alone[path]));
    let (mut saved, mut pairs) = (0i64, 0i64);
    for (a, b) in heaviest
        .iter()
        .zip(heaviest.iter().rev())
        .take(heaviest.len() / 2)
    {
        let both = unit.cost(ctx, &[a, b], runs)?;
        eprintln!("weigh-core: {a} with {b}: {both} ms");
        saved += alone[a] + alone[b] - both;
        pairs += 1;
    }
    let base = if pairs > 0 { (saved / pairs).max(0) } else { 0 };

    let version = output(
        Command::new(&compiler[0])
            .args(&compiler[1..])
            .arg("--version"),
    )?;
    let mut text = format!(
        "# cargo xtask weigh-core, {}, {base} ms a unit\n",
        version.lines().next().unwrap_or_default()
    );
    // Heaviest first: build.sh deals them in this order.
    let mut weights: Vec<(i64, &str)> = sources
        .iter()
        .map(|path| ((alone[path.as_str()] - base).max(1), path.as_str()))
        .collect();
    weights.sort_by_key(|&(weight, _)| std::cmp::Reverse(weight));
    for (weight, path) in weights {
        text.push_str(&format!("{weight} {path}\n"));
    }
    let weights = ctx.path("core/compile/weights.txt");
    let fresh = ctx.scratch().join("weights.txt");
    std::fs::write(&fresh, &text)?;
    // A copy, then a rename: build.sh never reads half a file.
    let beside = weights.with_extension("txt.new");
    std::fs::copy(&fresh, &beside)?;
    std::fs::rename(&beside, &weights)?;
    print!("{text}");
    Ok(())
}

/// build.sh's command for one unit, with the unit's source and object to
/// be replaced.
struct Unit {
    compiler: Vec<String>,
    args: Vec<String>,
    source: String,
    object: String,
}

impl Unit {
    /// The command build.sh gives the stand-in compiler for a one-job,
    /// unoptimised debug build on Linux, run as cargo runs build.rs: from
    /// the root, with cargo's variables and nothing else of this
    /// environment.
    fn captured(ctx: &Ctx, compiler: Vec<String>) -> Result<Self, Problem> {
        let recorder = Recorder::new(
            &recorder::program(ctx)?,
            &ctx.fresh_dir("recorder")?,
            &["c++"],
        )?;
        let out = ctx.fresh_dir("out")?;
        let mut settings = ctx.command("awk");
        settings
            .env_clear()
            .env("PATH", std::env::var_os("PATH").unwrap_or_default())
            .env("TARGET", "weigh")
            .env("CARGO_MANIFEST_DIR", &ctx.root)
            .env("OUT_DIR", &out)
            .env("NUM_JOBS", "1")
            .env("OPT_LEVEL", "0")
            .env("DEBUG", "true")
            .env("CARGO_CFG_TARGET_OS", "linux")
            .env("CXX", recorder.path("c++"))
            .args(["-f", "core/compile/settings.awk"])
            .stdout(Stdio::null());
        run(recorder.apply(&mut settings))?;
        let calls = recorder.calls()?;
        let [call] = calls.as_slice() else {
            return Err(failed(format!(
                "build.sh called the compiler {} times for one job, not once:\n{}",
                calls.len(),
                recorder::show(&calls)
            )));
        };
        let source = out.join("lorewrit_core_0.cpp").display().to_string();
        let object = format!("{source}.o");
        let args = call.args.clone();
        if !args.contains(&source) || !args.contains(&object) {
            return Err(failed(format!(
                "build.sh's command compiles no {source} into {object}: {args:?}"
            )));
        }
        Ok(Unit {
            compiler,
            args,
            source,
            object,
        })
    }

    /// The median CPU time, in ms, of compiling a unit of `paths`.
    fn cost(&self, ctx: &Ctx, paths: &[&str], runs: usize) -> Result<i64, Problem> {
        let unit = ctx.scratch().join("unit.cpp");
        let includes: String = paths
            .iter()
            .map(|path| format!("#include \"{}\"\n", ctx.path("core").join(path).display()))
            .collect();
        std::fs::write(&unit, includes)?;
        let object = ctx.scratch().join("unit.cpp.o");
        let args: Vec<OsString> = self
            .args
            .iter()
            .map(|arg| match arg {
                arg if *arg == self.source => unit.clone().into(),
                arg if *arg == self.object => object.clone().into(),
                arg => arg.into(),
            })
            .collect();
        let compile = || {
            let mut command = ctx.command(&self.compiler[0]);
            command
                .args(&self.compiler[1..])
                .args(&args)
                .stdin(Stdio::null());
            command
        };
        // Once untimed, to see that it compiles and to warm the caches.
        run(&mut compile()).map_err(|_| failed(format!("{} does not compile", paths.join(" "))))?;
        let mut times = Vec::with_capacity(runs);
        for _ in 0..runs {
            let before = cpu::children()?;
            let status = compile().stderr(Stdio::null()).status()?;
            let after = cpu::children()?;
            if !status.success() {
                return Err(failed(format!(
                    "{} compiled once, then not",
                    paths.join(" ")
                )));
            }
            // User and system time, each rounded to ms as a shell's
            // `time` prints them.
            let ms = |from: i64, to: i64| (to - from + 500) / 1000;
            times.push(ms(before.0, after.0) + ms(before.1, after.1));
        }
        times.sort_unstable();
        Ok(times[runs.div_ceil(2) - 1])
    }
}

/// The CPU time of the waited-for children, which std does not tell.
#[cfg(all(target_os = "linux", target_pointer_width = "64"))]
mod cpu {
    use std::os::raw::c_int;

    use crate::check::Problem;

    /// `long` is 64 bits on 64-bit Linux.
    #[repr(C)]
    struct Timeval {
        sec: i64,
        usec: i64,
    }

    /// Linux's `struct rusage`: the two times, then fourteen counters.
    #[repr(C)]
    struct Rusage {
        user: Timeval,
        system: Timeval,
        counters: [i64; 14],
    }

    const RUSAGE_CHILDREN: c_int = -1;

    extern "C" {
        fn getrusage(who: c_int, usage: *mut Rusage) -> c_int;
    }

    /// User and system time, in µs, of every child waited for so far and
    /// of the children they waited for.
    pub fn children() -> Result<(i64, i64), Problem> {
        let mut usage = Rusage {
            user: Timeval { sec: 0, usec: 0 },
            system: Timeval { sec: 0, usec: 0 },
            counters: [0; 14],
        };
        // SAFETY: getrusage writes one struct rusage, whose layout on
        // 64-bit Linux `Rusage` is, through a pointer valid for it.
        if unsafe { getrusage(RUSAGE_CHILDREN, &mut usage) } != 0 {
            return Err(std::io::Error::last_os_error().into());
        }
        let us = |time: &Timeval| time.sec * 1_000_000 + time.usec;
        Ok((us(&usage.user), us(&usage.system)))
    }
}

#[cfg(not(all(target_os = "linux", target_pointer_width = "64")))]
mod cpu {
    use crate::check::{missing, Problem};

    pub fn children() -> Result<(i64, i64), Problem> {
        Err(missing(
            "the children's CPU time, read here on 64-bit Linux only",
        ))
    }
}
