//! The platform checks' shared steps: compiling side by side without a
//! warning, linking, running a program under a row's runner, reading object
//! formats, and the dump every build is compared with. The steps of each
//! kind of target are in the modules below; the rows in `targets`.

pub mod cc_gnu;
pub mod cc_msvc;
pub mod host_compiler;
pub mod targets;
pub mod unix;

use std::collections::BTreeSet;
use std::ffi::OsStr;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::{Mutex, OnceLock};
use std::time::Instant;

use crate::check::{ensure, failed, missing, Outcome, Problem};
use crate::core_sources::CoreSources;
use crate::ctx::Ctx;
use crate::outdiff::{self, DUMPER_INCLUDES, DUMPER_OPT, DUMPER_SOURCES};
use crate::process::{capture, output, quoted};
use crate::tools::wine_program;
use targets::{Compiler, Kind, Runner, Target, REFERENCE};

/// The test harness's include directories, as the dumper's.
pub fn harness_includes() -> Vec<String> {
    DUMPER_INCLUDES
        .iter()
        .map(|dir| format!("-I{dir}"))
        .collect()
}
/// The ABI's functions, which an archive must index and a library export.
pub const ABI_SYMBOLS: &[&str] = &["lw_derive_display", "lw_output_free"];

/// What every step of a check reads: the core, its tests, the fuzz seeds,
/// and the reference dump, made once on first use.
pub struct Work<'a> {
    pub ctx: &'a Ctx,
    pub core: CoreSources,
    /// core/src/... as the repository's root names them.
    pub core_sources: Vec<String>,
    /// The core's tests as CMake globs them, and the fuzz contract's check.
    pub test_sources: Vec<String>,
    /// The fuzz corpus and regressions, sorted.
    pub seeds: Vec<String>,
    reference: OnceLock<Result<Reference, String>>,
    /// Serializes the rows' reports, which run side by side.
    print: Mutex<()>,
}

/// The reference build's dump of the items, and the dumper that compares.
pub struct Reference {
    pub items: PathBuf,
    pub dumper: PathBuf,
    pub dump: PathBuf,
    /// `outdump: N items`, as it said.
    pub summary: String,
    /// How many items difftest wrote, of how many files, as it said.
    pub corpus: String,
}

impl<'a> Work<'a> {
    pub fn new(ctx: &'a Ctx) -> Result<Self, Problem> {
        let core = CoreSources::read(&ctx.root)?;
        let core_sources = core
            .sources
            .iter()
            .map(|source| format!("core/{source}"))
            .collect();
        let mut test_sources = Vec::new();
        for dir in ["core/tests", "core/tests/support"] {
            test_sources.extend(
                files(&ctx.path(dir))?
                    .into_iter()
                    .filter(|path| path.extension().is_some_and(|ext| ext == "cpp"))
                    .map(|path| relative(ctx, &path)),
            );
        }
        test_sources.push("core/fuzz/check.cpp".into());
        let seeds = outdiff::seeds(&ctx.root)?;
        Ok(Work {
            ctx,
            core,
            core_sources,
            test_sources,
            seeds,
            reference: OnceLock::new(),
            print: Mutex::new(()),
        })
    }

    /// The standard, warnings and include directories, for a GNU-like
    /// compiler run from the root.
    pub fn core_flags(&self) -> Vec<String> {
        self.core.flags(Path::new("core"))
    }

    /// The reference dump, made by the first caller; the others wait for it.
    pub fn reference(&self) -> Result<&Reference, Problem> {
        self.reference
            .get_or_init(|| Reference::make(self).map_err(|problem| problem.why().to_string()))
            .as_ref()
            .map_err(|why| failed(format!("the reference build: {why}")))
    }

    /// Runs `step` for every row of `kind` side by side, each in a build
    /// directory of its own, and reports each with its time.
    pub fn each_row(&self, kind: Kind, step: fn(&Work, &Target, &mut Notes) -> Outcome) -> Outcome {
        let rows: Vec<&Target> = targets::of_kind(kind).collect();
        ensure(!rows.is_empty(), || {
            format!("the table has no row of kind {kind:?}")
        })?;
        let needs_reference = rows.iter().any(|row| row.runner != Runner::None);
        let outcomes: Vec<(&str, Outcome)> = std::thread::scope(|scope| {
            if needs_reference {
                // Started at once: the rows need it only after their builds.
                scope.spawn(|| {
                    let _ = self.reference();
                });
            }
            let handles: Vec<_> = rows
                .iter()
                .map(|row| scope.spawn(move || (row.name, self.row(row, step))))
                .collect();
            handles
                .into_iter()
                .map(|handle| {
                    handle
                        .join()
                        .unwrap_or_else(|_| ("a row", Err(failed("its steps panicked"))))
                })
                .collect()
        });
        let (mut failures, mut absent) = (Vec::new(), Vec::new());
        for (name, outcome) in outcomes {
            match outcome {
                Ok(()) => {}
                Err(Problem::Missing(why)) => absent.push(format!("{name}: {why}")),
                Err(Problem::Failed(why)) => failures.push(format!("{name}: {why}")),
            }
        }
        if !failures.is_empty() {
            return Err(failed(failures.join("\n")));
        }
        if absent.is_empty() {
            Ok(())
        } else {
            Err(missing(absent.join("; ")))
        }
    }

    /// One row's steps, timed, its report printed as it ends.
    fn row(&self, row: &Target, step: fn(&Work, &Target, &mut Notes) -> Outcome) -> Outcome {
        let start = Instant::now();
        let mut notes = Notes::default();
        let outcome = step(self, row, &mut notes);
        let seconds = start.elapsed().as_secs_f64();
        let _guard = self.print.lock();
        let verdict = match &outcome {
            Ok(()) => "ok",
            Err(Problem::Missing(_)) => "missing a tool",
            Err(Problem::Failed(_)) => "FAILED",
        };
        println!(
            "  {} ({}): {verdict} in {seconds:.1} s",
            row.name, row.triple
        );
        for line in &notes.lines {
            println!("    {line}");
        }
        outcome
    }
}

impl Reference {
    fn make(work: &Work) -> Result<Self, Problem> {
        let dir = work.ctx.fresh_dir("reference")?;
        let items = dir.join("items.txt");
        let difftest = outdiff::difftest(&work.ctx.root)?;
        // The pinned corpus's fixed spread: the same items on every machine,
        // whatever its cargo registry holds.
        let said = output(
            work.ctx
                .command(&difftest)
                .arg("--quick")
                .arg("--dump-items")
                .arg(&items),
        )?;
        let corpus = said
            .split(" written")
            .next()
            .unwrap_or_default()
            .trim()
            .to_string();
        let cxx = Cxx::of(work.ctx, &REFERENCE)?;
        let dumper = dumper(work, &cxx, &dir, &[])?;
        let dump = dir.join("dump.txt");
        let summary = dump_with(work, &REFERENCE, &dumper, &items, &dump)?;
        Ok(Reference {
            items,
            dumper,
            dump,
            summary,
            corpus,
        })
    }

    /// Fails unless `dump` is the reference's byte for byte, showing the
    /// first differing items.
    pub fn same(&self, work: &Work, dump: &Path, what: &str) -> Outcome {
        if std::fs::read(dump)? == std::fs::read(&self.dump)? {
            return Ok(());
        }
        let shown = capture(
            work.ctx
                .command(&self.dumper)
                .arg("--compare")
                .arg(&self.dump)
                .arg(dump)
                .args(["--show", "3"]),
        )?;
        Err(failed(format!(
            "{what}'s dump differs from {}'s:\n{}",
            REFERENCE.name,
            String::from_utf8_lossy(&shown.stdout)
        )))
    }
}

/// The dumper built by `cxx` in `dir` as outdiff builds it, with the
/// core's sources; or, given `core`, the linker's arguments that bring in
/// the core as a build made it, linked with those instead.
pub fn dumper(work: &Work, cxx: &Cxx, dir: &Path, core: &[String]) -> Result<PathBuf, Problem> {
    let mut flags = vec![DUMPER_OPT.to_string()];
    flags.extend(work.core_flags());
    flags.extend(harness_includes());
    let mut sources: Vec<String> = DUMPER_SOURCES.iter().map(|s| s.to_string()).collect();
    if core.is_empty() {
        sources.extend(work.core_sources.iter().cloned());
    }
    let objects = compile(work.ctx, cxx, &dir.join("dumper"), &flags, &sources)?;
    cxx.link(work.ctx, &objects, core, &dir.join("outdump"))
}

/// Runs `dumper` for `row` over the items into `dump` (CR LF read as LF
/// from a Windows build); its summary line.
pub fn dump_with(
    work: &Work,
    row: &Target,
    dumper: &Path,
    items: &Path,
    dump: &Path,
) -> Result<String, Problem> {
    let args = outdiff::dump_args(Some(items), &work.seeds);
    let ran = run_on(work.ctx, row, dumper, &args)?;
    let mut text = ran.stdout;
    if row.is_windows() {
        // The C runtime writes each LF of text-mode stdout as CR LF. The
        // dump is bytes, not all of them UTF-8.
        let mut lf = Vec::with_capacity(text.len());
        for (at, &byte) in text.iter().enumerate() {
            if !(byte == b'\r' && text.get(at + 1) == Some(&b'\n')) {
                lf.push(byte);
            }
        }
        text = lf;
    }
    std::fs::write(dump, text)?;
    Ok(String::from_utf8_lossy(&ran.stderr)
        .replace('\r', "")
        .trim()
        .to_string())
}

/// Compares `row`'s dumper with the reference's over the same items.
pub fn dump_matches(
    work: &Work,
    row: &Target,
    dumper: &Path,
    dir: &Path,
    notes: &mut Notes,
) -> Outcome {
    let reference = work.reference()?;
    let dump = dir.join("dump.txt");
    let start = Instant::now();
    let summary = dump_with(work, row, dumper, &reference.items, &dump)?;
    let seconds = start.elapsed().as_secs_f64();
    ensure(summary == reference.summary, || {
        format!(
            "the dumper says {summary:?}, the reference {:?}",
            reference.summary
        )
    })?;
    reference.same(work, &dump, row.name)?;
    notes.say(format!(
        "the dumper: {summary} (difftest's {}), byte for byte {}'s ({seconds:.1} s)",
        reference.corpus, REFERENCE.name
    ));
    Ok(())
}

/// A row's report, printed when it ends.
#[derive(Default)]
pub struct Notes {
    lines: Vec<String>,
}

impl Notes {
    pub fn say(&mut self, line: impl Into<String>) {
        self.lines.push(line.into());
    }
}

/// A C++ compiler as a command: the program, words before the caller's,
/// and its environment.
#[derive(Clone)]
pub struct Cxx {
    pub program: PathBuf,
    pub args: Vec<String>,
    pub env: Vec<(String, PathBuf)>,
}

impl Cxx {
    pub fn of(ctx: &Ctx, row: &Target) -> Result<Self, Problem> {
        Ok(match row.compiler {
            Compiler::Program(program) => Cxx {
                program: program.into(),
                args: Vec::new(),
                env: Vec::new(),
            },
            Compiler::Zig(target) => Cxx {
                program: zig()?,
                args: vec!["c++".into(), "-target".into(), target.into()],
                // Its global cache outlives the check: a cold one costs
                // minutes of building zig's C++ library.
                env: vec![
                    ("ZIG_GLOBAL_CACHE_DIR".into(), ctx.target("zig-cache")),
                    (
                        "ZIG_LOCAL_CACHE_DIR".into(),
                        ctx.scratch().join("zig-cache"),
                    ),
                ],
            },
        })
    }

    pub fn command(&self, ctx: &Ctx) -> Command {
        let mut command = ctx.command(&self.program);
        command.args(&self.args);
        for (key, value) in &self.env {
            command.env(key, value);
        }
        command
    }

    /// Links `objects` and `flags` into `out`.
    pub fn link(
        &self,
        ctx: &Ctx,
        objects: &[String],
        flags: &[String],
        out: &Path,
    ) -> Result<PathBuf, Problem> {
        output(
            self.command(ctx)
                .args(objects)
                .args(flags)
                .arg("-o")
                .arg(out),
        )?;
        Ok(out.to_path_buf())
    }
}

/// zig's program: the ziglang package's, or zig on PATH.
fn zig() -> Result<PathBuf, Problem> {
    let from_package = Command::new("python3")
        .args([
            "-c",
            "import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), 'zig'))",
        ])
        .output()
        .ok()
        .filter(|out| out.status.success())
        .map(|out| PathBuf::from(String::from_utf8_lossy(&out.stdout).trim()))
        .filter(|path| path.is_file());
    from_package
        .or_else(|| on_path("zig"))
        .ok_or_else(|| missing("zig not found: pip install ziglang==0.17.1"))
}

/// Where `name` is on PATH.
pub fn on_path(name: &str) -> Option<PathBuf> {
    std::env::split_paths(&std::env::var_os("PATH")?)
        .map(|dir| dir.join(name))
        .find(|path| path.is_file())
}

/// Compiles each source to an object in `dir`, all side by side; fails,
/// with their messages, if any fails or anything warns. The objects are
/// named after the sources' paths, in the sources' order.
pub fn compile(
    ctx: &Ctx,
    cxx: &Cxx,
    dir: &Path,
    flags: &[String],
    sources: &[String],
) -> Result<Vec<String>, Problem> {
    std::fs::create_dir_all(dir)?;
    let mut commands = Vec::new();
    let mut objects = Vec::new();
    for source in sources {
        let object = object_of(dir, source);
        let mut command = cxx.command(ctx);
        command
            .args(flags)
            .arg("-c")
            .arg(source)
            .arg("-o")
            .arg(&object);
        commands.push((source.clone(), command));
        objects.push(object.display().to_string());
    }
    quietly(commands).map_err(|complaints| {
        failed(format!(
            "compiling with {} {} {}:\n{complaints}",
            cxx.program.display(),
            cxx.args.join(" "),
            flags.join(" ")
        ))
    })?;
    Ok(objects)
}

/// Runs the commands side by side; the messages of those that failed or
/// printed anything, each under its label, if any did.
pub fn quietly(commands: Vec<(String, Command)>) -> Result<(), String> {
    let mut children = Vec::new();
    for (label, mut command) in commands {
        let child = command
            .stdin(std::process::Stdio::null())
            .stdout(std::process::Stdio::piped())
            .stderr(std::process::Stdio::piped())
            .spawn()
            .map_err(|error| format!("cannot run {:?}: {error}", command.get_program()))?;
        children.push((label, child));
    }
    let mut complaints = String::new();
    for (label, child) in children {
        let done = child
            .wait_with_output()
            .map_err(|error| format!("{label}: {error}"))?;
        let said = format!(
            "{}{}",
            String::from_utf8_lossy(&done.stdout),
            String::from_utf8_lossy(&done.stderr)
        );
        if !done.status.success() || !said.trim().is_empty() {
            complaints.push_str(&format!("  {label} ({}):\n", done.status));
            complaints.push_str(&quoted(
                &said.lines().take(20).collect::<Vec<_>>().join("\n"),
            ));
        }
    }
    if complaints.is_empty() {
        Ok(())
    } else {
        Err(complaints)
    }
}

/// The object `compile` makes in `dir` of `source`.
pub fn object_of(dir: &Path, source: &str) -> PathBuf {
    let name = Path::new(source)
        .strip_prefix("/")
        .map_or(source.to_string(), |path| path.display().to_string());
    dir.join(format!("{}.o", name.replace('/', "_")))
}

/// The core's tests built by CMake with `cxx` for `row` in `dir`, linked
/// `-static` where its runner needs it; fails if the build warns.
pub fn cmake_tests(work: &Work, row: &Target, cxx: &Cxx, dir: &Path) -> Result<PathBuf, Problem> {
    let ctx = work.ctx;
    ensure(cxx.args.is_empty() && cxx.env.is_empty(), || {
        format!(
            "{}: CMake takes a compiler without words or settings",
            row.name
        )
    })?;
    let system = if row.is_windows() {
        "Windows"
    } else if row.is_apple() {
        "Darwin"
    } else {
        "Linux"
    };
    let processor = row.triple.split('-').next().unwrap_or_default();
    let mut configure = ctx.command("cmake");
    configure
        .arg("-S")
        .arg(ctx.path("core"))
        .arg("-B")
        .arg(dir)
        .arg(format!("-DCMAKE_SYSTEM_NAME={system}"))
        .arg(format!("-DCMAKE_SYSTEM_PROCESSOR={processor}"))
        .arg(format!("-DCMAKE_CXX_COMPILER={}", cxx.program.display()))
        // A warning fails the build whatever words the compiler puts it in;
        // the log is still read for CMake's own.
        .arg("-DCMAKE_CXX_FLAGS=-Werror");
    if row.runner.links_static() {
        configure.arg("-DCMAKE_EXE_LINKER_FLAGS=-static");
    }
    if crate::tools::answers("ninja", &["--version"]) {
        configure.args(["-G", "Ninja"]);
    }
    let mut log = said(capture(&mut configure)?, "configuring the core with CMake")?;
    log += &said(
        capture(
            ctx.command("cmake")
                .arg("--build")
                .arg(dir)
                .arg("--parallel"),
        )?,
        "the CMake build",
    )?;
    let warned: Vec<&str> = log
        .lines()
        .filter(|line| line.to_lowercase().contains("warning"))
        .collect();
    ensure(warned.is_empty(), || {
        format!(
            "the CMake build with {} warns:\n{}",
            cxx.program.display(),
            quoted(&warned.join("\n"))
        )
    })?;
    Ok(dir.join(row.exe("lorewrit_core_tests")))
}

/// What a finished command printed, or a failure showing it.
fn said(ran: Output, what: &str) -> Result<String, Problem> {
    let text = format!(
        "{}{}",
        String::from_utf8_lossy(&ran.stdout),
        String::from_utf8_lossy(&ran.stderr)
    );
    if ran.status.success() {
        Ok(text)
    } else {
        Err(failed(format!(
            "{what} failed ({}):\n{}",
            ran.status,
            quoted(&text)
        )))
    }
}

/// Runs `program` with `args` as `row`'s runner runs it, from the root.
pub fn run_on(
    ctx: &Ctx,
    row: &Target,
    program: &Path,
    args: &[impl AsRef<OsStr>],
) -> Result<Output, Problem> {
    let mut command = match row.runner {
        Runner::None => {
            return Err(failed(format!(
                "{} has no runner on this machine",
                row.name
            )))
        }
        Runner::Native => ctx.command(program),
        Runner::Wine => {
            let wine =
                wine_program().ok_or_else(|| missing("wine not found: apt-get install wine64"))?;
            let prefix = ctx.target("wine");
            std::fs::create_dir_all(&prefix)?;
            let mut command = ctx.command(wine);
            command
                .arg(program)
                .env("WINEPREFIX", prefix)
                .env("WINEDEBUG", "-all");
            command
        }
        Runner::Qemu(qemu) => {
            let mut command = ctx.command(qemu);
            command.arg(program);
            command
        }
    };
    command.args(args);
    let ran = capture(&mut command)?;
    if ran.status.success() {
        return Ok(ran);
    }
    let text = format!(
        "{}{}",
        String::from_utf8_lossy(&ran.stdout),
        String::from_utf8_lossy(&ran.stderr)
    );
    let lines: Vec<&str> = text.lines().collect();
    let tail = quoted(&lines[lines.len().saturating_sub(30)..].join("\n"));
    let args: Vec<_> = args
        .iter()
        .map(|arg| arg.as_ref().to_string_lossy())
        .collect();
    Err(failed(format!(
        "{} {} exited with {}:\n{tail}",
        program.display(),
        args.join(" "),
        ran.status
    )))
}

/// Runs the core's tests for `row`; fails unless they pass and say so in
/// their closing `N passed, 0 failed` with N > 0.
pub fn run_tests(
    ctx: &Ctx,
    row: &Target,
    label: &str,
    program: &Path,
    notes: &mut Notes,
) -> Outcome {
    let ran = run_on(ctx, row, program, &[] as &[&str])?;
    let text = String::from_utf8_lossy(&ran.stdout).replace('\r', "");
    let last = text.lines().last().unwrap_or_default().to_string();
    let passed = last
        .strip_suffix(" passed, 0 failed")
        .and_then(|count| count.parse::<u32>().ok());
    ensure(passed.is_some_and(|count| count > 0), || {
        format!(
            "{} ended with {last:?}, not `N passed, 0 failed`",
            program.display()
        )
    })?;
    notes.say(format!("the core's tests, {label}: {last}"));
    Ok(())
}

/// Fails unless every object in `files` (archives' members included) is in
/// `row`'s format.
pub fn formats_are(ctx: &Ctx, row: &Target, files: &[PathBuf]) -> Outcome {
    let Some(format) = row.format else {
        return Err(failed(format!("{} names no object format", row.name)));
    };
    let headers = output(
        ctx.command("llvm-readobj")
            .arg("--file-headers")
            .args(files),
    )?;
    let found: BTreeSet<&str> = headers
        .lines()
        .filter_map(|line| line.strip_prefix("Format: "))
        .collect();
    ensure(found.len() == 1 && found.contains(format), || {
        format!(
            "{}: objects of format {found:?}, not only {format:?}",
            files
                .iter()
                .map(|file| file.display().to_string())
                .collect::<Vec<_>>()
                .join(" ")
        )
    })
}

/// The files directly in `dir`, sorted.
fn files(dir: &Path) -> Result<Vec<PathBuf>, Problem> {
    let mut found = Vec::new();
    let entries = std::fs::read_dir(dir)
        .map_err(|error| failed(format!("cannot read {}: {error}", dir.display())))?;
    for entry in entries {
        let path = entry?.path();
        if !path.is_dir() {
            found.push(path);
        }
    }
    found.sort();
    Ok(found)
}

fn relative(ctx: &Ctx, path: &Path) -> String {
    path.strip_prefix(&ctx.root)
        .unwrap_or(path)
        .display()
        .to_string()
}

/// build.rs's unity unit of the cc path: every source, in sources.txt's
/// order, by its absolute path.
pub fn unity_unit(work: &Work, path: &Path) -> Result<String, Problem> {
    let unit: String = work
        .core_sources
        .iter()
        .map(|source| format!("#include \"{}\"\n", work.ctx.path(source).display()))
        .collect();
    std::fs::write(path, unit)?;
    Ok(path.display().to_string())
}

/// The flags the cc crate that Cargo.lock pins gives the compiler for what
/// build.rs asks of it (C++, warnings and extra warnings, the standard, the
/// include directories), for `row` at `opt_level`; and whether cc takes the
/// compiler for an MSVC-like one. A proc macro's build script runs with
/// DEBUG=false (cargo's build-override profile).
pub fn cc_flags(
    work: &Work,
    row: &Target,
    compiler: &Path,
    opt_level: u32,
) -> Result<(Vec<String>, bool), Problem> {
    let out = work.ctx.scratch().join("cc");
    std::fs::create_dir_all(&out)?;
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .warnings(true)
        .extra_warnings(true)
        .std(&work.core.standard)
        .target(row.triple)
        .host(REFERENCE.triple)
        .opt_level(opt_level)
        .debug(false)
        .out_dir(&out)
        .cargo_metadata(false)
        // Its probe of clang-cl's family gives an absolute Unix path, which
        // clang-cl reads as an option; cc then goes by the compiler's name,
        // which says the same.
        .cargo_warnings(false)
        .compiler(compiler);
    for dir in &work.core.includes {
        build.include(work.ctx.path("core").join(dir));
    }
    let tool = build
        .try_get_compiler()
        .map_err(|error| failed(format!("the cc crate: {error}")))?;
    let flags = tool
        .args()
        .iter()
        .map(|arg| arg.to_string_lossy().into_owned())
        .collect();
    Ok((flags, tool.is_like_msvc()))
}
