//! How the crate compiles its core: without a C++ compiler, through a
//! compiler wrapper, on the cc crate's path, in unity units, as an archive,
//! and under each compiler without a warning.
//!
//! What a build script printed, and where its output went, come from
//! cargo's JSON messages: the layout of cargo's target directory is its own
//! to change (1.100 changed it). settings.awk and build.sh on their own,
//! which need no crate, are plain tests (xtask/tests/build_path.rs) that
//! `build-sh` runs.

use std::path::{Path, PathBuf};
use std::process::Command;

use crate::build_script::{
    msvc_flags, no_compiler_message, package_copy, take_archive_path, take_cc_path,
};
use crate::cargo_json::{build_script_of, diagnostics, executable_of, messages};
use crate::check::{failed, Check, Outcome, Problem, Toolchain};
use crate::core_sources::CoreSources;
use crate::ctx::Ctx;
use crate::process::{capture, output, quoted, run};
use crate::recorder::{self, show, Call, Recorder};
use crate::tools::{AR, CLANGXX, GXX};

pub const CHECKS: &[Check] = &[
    Check {
        name: "build-sh",
        group: "build-path",
        about: "settings.awk and build.sh as build.rs runs them: the wrapper chain, each OS's link line, the unity units at every job count, the message without a compiler",
        needs: &[&AR],
        toolchain: Toolchain::Active,
        run: build_sh,
    },
    Check {
        name: "no-cxx",
        group: "build-path",
        about: "without a C++ compiler the build stops with a short message saying what it tried",
        needs: &[],
        toolchain: Toolchain::ActiveAndStable,
        run: no_cxx,
    },
    Check {
        name: "wrapper",
        group: "build-path",
        about: "cargo's build compiles each unit of the core through RUSTC_WRAPPER's sccache, as with the cc crate",
        needs: &[],
        toolchain: Toolchain::ActiveAndStable,
        run: wrapper,
    },
    Check {
        name: "cc-build",
        group: "build-path",
        about: "the cc crate's build path (hosts other than Unix) builds a working crate on this host; an MSVC-like compiler gets build.rs's flags",
        needs: &[],
        toolchain: Toolchain::ActiveAndStable,
        run: cc_build,
    },
    Check {
        name: "archive",
        group: "build-path",
        about: "the archive path (macOS and other linkers) builds a working crate, its archive holding this build's units alone",
        needs: &[&AR],
        toolchain: Toolchain::ActiveAndStable,
        run: archive,
    },
    Check {
        name: "g++",
        group: "build-path",
        about: "the core compiles without a warning under g++, and the crate works with CXX=g++",
        needs: &[&GXX],
        toolchain: Toolchain::ActiveAndStable,
        run: |ctx| compiler(ctx, "g++"),
    },
    Check {
        name: "clang++",
        group: "build-path",
        about: "the core compiles without a warning under clang++, and the crate works with CXX=clang++",
        needs: &[&CLANGXX],
        toolchain: Toolchain::ActiveAndStable,
        run: |ctx| compiler(ctx, "clang++"),
    },
];

/// Each failure of a table's rows, one a paragraph; passes if there is none.
#[derive(Default)]
struct Faults(String);

impl Faults {
    fn add(&mut self, fault: impl AsRef<str>) {
        self.0 += fault.as_ref();
        if !self.0.ends_with('\n') {
            self.0.push('\n');
        }
    }

    fn check(&mut self, ok: bool, fault: impl FnOnce() -> String) {
        if !ok {
            self.add(fault());
        }
    }

    fn outcome(self) -> Outcome {
        if self.0.is_empty() {
            Ok(())
        } else {
            Err(failed(self.0.trim_end().to_string()))
        }
    }
}

fn lossy(bytes: &[u8]) -> String {
    String::from_utf8_lossy(bytes).into_owned()
}

/// The plain tests of settings.awk and build.sh, which `cargo test` runs
/// too: the runner runs them as one check.
fn build_sh(ctx: &Ctx) -> Outcome {
    run(ctx.cargo().args([
        "test",
        "--quiet",
        "--locked",
        "--package",
        "xtask",
        "--test",
        "build_path",
    ]))
}

/// Runs a cargo build with `--message-format=json` among its arguments:
/// its messages and what it printed on stderr, or a failure that shows the
/// compiler's rendered errors and the end of what cargo printed.
fn cargo_build(cargo: &mut Command) -> Result<(Vec<cargo_metadata::Message>, String), Problem> {
    let ran = capture(cargo)?;
    let messages = messages(&lossy(&ran.stdout));
    let stderr = lossy(&ran.stderr);
    if ran.status.success() {
        return Ok((messages, stderr));
    }
    let rendered: String = diagnostics(&messages)
        .filter_map(|d| d.rendered.as_deref())
        .map(quoted)
        .collect();
    let lines: Vec<&str> = stderr.lines().collect();
    let tail = lines[lines.len().saturating_sub(30)..].join("\n");
    Err(failed(format!(
        "cargo build failed ({}):\n{rendered}{}",
        ran.status,
        quoted(&tail)
    )))
}

/// This run's host triple, as rustc names it.
fn host(ctx: &Ctx) -> Result<String, Problem> {
    let version = output(ctx.command("rustc").arg("-vV"))?;
    version
        .lines()
        .find_map(|line| line.strip_prefix("host: "))
        .map(String::from)
        .ok_or_else(|| failed("rustc -vV names no host"))
}

/// Cargo for the crate at `dir`, building in `target`, with the compiler
/// that cargo's environment would give it: none of CXX's forms set.
fn user_cargo(ctx: &Ctx, dir: &Path, target: &Path, host: &str) -> Command {
    let mut cargo = ctx.cargo();
    cargo.current_dir(dir).env("CARGO_TARGET_DIR", target);
    for name in [
        "CXX".to_string(),
        "HOST_CXX".into(),
        format!("CXX_{host}"),
        format!("CXX_{}", host.replace('-', "_")),
    ] {
        cargo.env_remove(name);
    }
    cargo
}

/// Cleans lorewrit alone out of `target`, so that its build script reruns.
fn clean_lorewrit(ctx: &Ctx, dir: &Path, target: &Path, host: &str) -> Outcome {
    output(user_cargo(ctx, dir, target, host).args(["clean", "--quiet", "--package", "lorewrit"]))
        .map(drop)
}

/// Without a C++ compiler to run, cargo's build stops with the short
/// message, not a panic and its backtrace. The compiler is named once as
/// CXX and once in the target-specific form, whose '-' the shell that runs
/// build.sh would lose. A fresh target directory each, so that no earlier
/// build of the core is reused. (The message alone, and its exit status,
/// are build-sh's.)
fn no_cxx(ctx: &Ctx) -> Outcome {
    let host = host(ctx)?;
    let mut faults = Faults::default();
    for setting in ["CXX".to_string(), format!("CXX_{host}")] {
        let target = ctx.fresh_dir(&format!("no-cxx-{setting}"))?;
        let ran = capture(
            ctx.cargo()
                .current_dir(ctx.path("compat/no_std"))
                .env(&setting, "lorewrit-missing-cxx")
                .env("CARGO_TARGET_DIR", &target)
                .arg("build"),
        )?;
        let stderr = lossy(&ran.stderr);
        if ran.status.success() {
            faults.add(format!(
                "the build succeeded with {setting}=lorewrit-missing-cxx"
            ));
            continue;
        }
        let message = no_compiler_message(&format!("{setting}=lorewrit-missing-cxx"));
        let absent: Vec<&str> = message
            .lines()
            .map(str::trim)
            .filter(|line| !stderr.contains(line))
            .collect();
        let panicked = stderr.contains("panicked") || stderr.contains("stack backtrace");
        faults.check(absent.is_empty() && !panicked, || {
            let mut fault = format!("{setting}=lorewrit-missing-cxx:\n");
            for line in &absent {
                fault += &format!("  missing from the output: {line}\n");
            }
            if panicked {
                fault += "  the build script panicked\n";
            }
            fault + &quoted(&stderr)
        });
    }
    faults.outcome()
}

/// The units of the core that a build script's messages say it linked as
/// they are, as paths in its OUT_DIR.
fn linked_units(linked_libs: &[impl AsRef<str>], out_dir: &Path) -> Vec<PathBuf> {
    linked_libs
        .iter()
        .filter_map(|lib| {
            lib.as_ref()
                .strip_prefix("static:+verbatim=")?
                .strip_suffix(".o")
                .map(|unit| out_dir.join(unit))
        })
        .collect()
}

/// Whether `call` is `name` compiling `source` with a compiler run as
/// `compiler`: `name [compiler] … [-c] [source] …`.
fn compiles(call: &Call, name: &str, compiler: &str, source: &Path) -> bool {
    call.name == name
        && call.args.first().is_some_and(|first| first == compiler)
        && call.values_of("-c").any(|arg| Path::new(arg) == source)
}

/// A clean build of lorewrit alone, in the no_std crate, with RUSTC_WRAPPER
/// naming the recorder as sccache: cargo runs rustc through it, and each
/// unit of the core that the build script linked must have been compiled
/// through it too, as the cc crate would. (How CXX and RUSTC_WRAPPER choose
/// the wrapper, case by case, is build-sh's.)
fn wrapper(ctx: &Ctx) -> Outcome {
    let host = host(ctx)?;
    let bin = Recorder::new(
        &recorder::program(ctx)?,
        &ctx.fresh_dir("bin")?,
        &["sccache"],
    )?;
    let (dir, target) = (ctx.path("compat/no_std"), ctx.target("wrapper"));
    clean_lorewrit(ctx, &dir, &target, &host)?;
    let mut build = user_cargo(ctx, &dir, &target, &host);
    bin.apply(&mut build)
        .env("RUSTC_WRAPPER", bin.path("sccache"));
    let (messages, _) =
        cargo_build(build.args(["build", "--quiet", "--locked", "--message-format=json"]))?;
    let script = build_script_of(&messages, "lorewrit")?;
    let calls = bin.calls()?;
    let mut faults = Faults::default();
    faults.check(
        calls.iter().any(|call| {
            call.name == "sccache" && call.args.first().is_some_and(|arg| arg.ends_with("rustc"))
        }),
        || "cargo ran no rustc through the wrapper".into(),
    );
    let units = linked_units(&script.linked_libs, script.out_dir.as_std_path());
    faults.check(!units.is_empty(), || {
        format!(
            "lorewrit's build script linked no unit of the core: {:?}",
            script.linked_libs
        )
    });
    for unit in &units {
        faults.check(
            calls
                .iter()
                .any(|call| compiles(call, "sccache", "c++", unit)),
            || format!("{} was not compiled through the wrapper", unit.display()),
        );
    }
    if !faults.0.is_empty() {
        faults.add(format!("the recorder's calls:\n{}", show(&calls)));
    }
    faults.outcome()
}

/// Builds the user crate at `user` in `target`, through `bin`'s sccache as
/// RUSTC_WRAPPER, with `args`; runs its program, which must print
/// compat/cc/expected.txt; and returns cargo's messages.
fn build_user(
    ctx: &Ctx,
    user: &Path,
    target: &Path,
    host: &str,
    bin: &Recorder,
    args: &[&str],
) -> Result<Vec<cargo_metadata::Message>, Problem> {
    let mut build = user_cargo(ctx, user, target, host);
    bin.apply(&mut build)
        .env("RUSTC_WRAPPER", bin.path("sccache"));
    build
        .args(["build", "--quiet", "--locked", "--message-format=json"])
        .args(args);
    let (messages, _) = cargo_build(&mut build)?;
    let printed = output(&mut Command::new(executable_of(
        &messages,
        "lorewrit-compat-cc",
    )?))?;
    let expected = std::fs::read_to_string(ctx.path("compat/cc/expected.txt"))?;
    if printed != expected {
        return Err(failed(format!(
            "compat/cc printed something else than compat/cc/expected.txt:\n{}",
            quoted(&printed)
        )));
    }
    Ok(messages)
}

/// What an MSVC-like compiler must be given; build.rs adds them (see
/// there why), and they are all that `msvc_flags` reads off it.
const MSVC_FLAGS: &[&str] = &["/EHsc", "/utf-8"];

/// The build path of hosts other than Unix, through the cc crate, on this
/// one: a copy of the package whose build.rs takes that path and needs cc
/// on every host, and compat/cc against it, built through the recorder as
/// sccache in RUSTC_WRAPPER, which the cc crate runs the compiler through
/// too. Then the compile command for an MSVC-like compiler, the recorder as
/// cl, which compiles nothing, must hold build.rs's flags for one.
fn cc_build(ctx: &Ctx) -> Outcome {
    let host = host(ctx)?;
    let base = ctx.target("cc-build");
    take_cc_path(&package_copy(ctx, &base)?)?;
    let user = base.join("package/user");
    let bin = Recorder::new(
        &recorder::program(ctx)?,
        &ctx.fresh_dir("bin")?,
        &["sccache", "cl"],
    )?;
    clean_lorewrit(ctx, &user, &base, &host)?;
    let messages = build_user(ctx, &user, &base, &host, &bin, &[])?;
    let script = build_script_of(&messages, "lorewrit")?;
    let out = script.out_dir.as_std_path();
    let unit = out.join("lorewrit_core.cpp");
    let calls = bin.calls()?;
    let mut faults = Faults::default();
    faults.check(
        unit.is_file() && !out.join("lorewrit_core_0.cpp").exists(),
        || {
            format!(
                "the core was not compiled by build.rs's cc path: no {} alone",
                unit.display()
            )
        },
    );
    faults.check(
        script
            .linked_libs
            .iter()
            .any(|lib| lib == "static=lorewrit_core"),
        || {
            format!(
                "the cc crate's archive was not linked: {:?}",
                script.linked_libs
            )
        },
    );
    faults.check(
        calls
            .iter()
            .any(|call| call.name == "sccache" && call.has(&unit.display().to_string())),
        || {
            format!(
                "the cc crate did not compile the core through RUSTC_WRAPPER:\n{}",
                show(&calls)
            )
        },
    );

    // The build fails, as cl writes no object: only its command matters.
    bin.clear()?;
    let mut build = user_cargo(ctx, &user, &base, &host);
    bin.apply(&mut build).env("CXX", bin.path("cl"));
    capture(build.args(["build", "--quiet", "--locked"]))?;
    let flags = msvc_flags(&ctx.root)?;
    faults.check(flags == MSVC_FLAGS, || {
        format!("build.rs's flags for an MSVC-like compiler read as {flags:?}")
    });
    let calls = bin.calls()?;
    let given = calls
        .iter()
        .filter(|call| call.name == "cl" && call.has(&unit.display().to_string()))
        .any(|call| MSVC_FLAGS.iter().all(|flag| call.has(flag)));
    faults.check(given, || {
        format!(
            "an MSVC-like compiler was not given {}:\n{}",
            MSVC_FLAGS.join(" and "),
            show(&calls)
        )
    });
    faults.outcome()
}

/// Sets the file's modification time to now, as `touch` does.
fn touch(path: &Path) -> Outcome {
    let file = std::fs::File::options().append(true).open(path)?;
    file.set_modified(std::time::SystemTime::now())?;
    Ok(())
}

/// The archive path of build.sh, which targets whose linker cannot take an
/// object by name take (Apple's ld among them), on this host: a copy of the
/// package whose build.sh sends every target down it, and compat/cc
/// against it, built with three jobs and then, rerun by a change under
/// core/compile in the same OUT_DIR, with one. Each time the archive must
/// hold the units that this build compiled (as the recorder as sccache in
/// RUSTC_WRAPPER saw them) and no other, and be what rustc links lorewrit
/// with, in place of the units themselves. (Each OS's link line is
/// build-sh's.)
fn archive(ctx: &Ctx) -> Outcome {
    let host = host(ctx)?;
    let base = ctx.target("archive");
    let copy = package_copy(ctx, &base)?;
    take_archive_path(&copy)?;
    let user = base.join("package/user");
    let bin = Recorder::new(
        &recorder::program(ctx)?,
        &ctx.fresh_dir("bin")?,
        &["sccache"],
    )?;
    clean_lorewrit(ctx, &user, &base, &host)?;
    let mut faults = Faults::default();
    for jobs in ["3", "1"] {
        bin.clear()?;
        // A change under core/compile reruns the build script in the same
        // OUT_DIR.
        touch(&copy.join("core/compile/build.sh"))?;
        let messages = build_user(ctx, &user, &base, &host, &bin, &["--jobs", jobs])?;
        let out = build_script_of(&messages, "lorewrit")?
            .out_dir
            .as_std_path()
            .to_path_buf();
        let calls = bin.calls()?;
        let mut compiled: Vec<String> = calls
            .iter()
            .filter(|call| call.name == "sccache")
            .flat_map(|call| call.values_of("-c"))
            .map(Path::new)
            .filter(|source| source.parent() == Some(out.as_path()))
            .filter_map(|source| Some(format!("{}.o", source.file_name()?.to_str()?)))
            .filter(|object| object.starts_with("lorewrit_core_"))
            .collect();
        compiled.sort();
        if jobs != "1" && compiled.len() < 2 {
            faults.add(format!("{jobs} jobs compiled fewer than two units: no earlier unit could be seen left over"));
        }
        let listed = output(
            Command::new("ar")
                .arg("t")
                .arg(out.join("liblorewrit_core.a")),
        )?;
        let mut members: Vec<&str> = listed.lines().collect();
        members.sort();
        faults.check(members == compiled, || {
            format!(
                "{jobs} jobs: the archive holds {members:?}, not the units compiled, {compiled:?}"
            )
        });
        // Its libraries as rustc got them.
        let linked: Vec<&str> = calls
            .iter()
            .filter(|call| {
                call.name == "sccache"
                    && call
                        .values_of("--crate-name")
                        .any(|name| name == "lorewrit")
            })
            .flat_map(|call| call.values_of("-l"))
            .filter(|lib| lib.starts_with("static"))
            .collect();
        faults.check(linked == ["static=lorewrit_core"], || {
            format!(
                "{jobs} jobs: lorewrit was not linked with the archive alone, but with {linked:?}"
            )
        });
    }
    faults.outcome()
}

/// The core without a warning under `cxx`, and the crate built and tested
/// with CXX=cxx.
fn compiler(ctx: &Ctx, cxx: &str) -> Outcome {
    let version = output(Command::new(cxx).arg("--version"))?;
    println!("    {}", version.lines().next().unwrap_or(cxx));
    let mut faults = Faults::default();
    if let Err(problem) = core_warnings(ctx, cxx) {
        faults.add(format!("{cxx}: the core has warnings: {}", problem.why()));
    }
    if let Err(problem) = core_with(ctx, cxx) {
        faults.add(format!(
            "{cxx}: building the crate with CXX={cxx} failed: {}",
            problem.why()
        ));
    }
    faults.outcome()
}

/// Compiles the core with warnings as errors: the warnings every build
/// enables, plus -Wpedantic, with optimisation on so that flow-based
/// warnings show up too. Each source on its own, and all of them as one
/// translation unit, as build.rs's cc path compiles them. Objects go to the
/// scratch directory: never point a compiler's output at /dev/null, which
/// some toolchains replace when run as root.
fn core_warnings(ctx: &Ctx, cxx: &str) -> Outcome {
    let sources = CoreSources::read(&ctx.root)?;
    let core = ctx.path("core");
    let objects = ctx.fresh_dir(&format!("objects-{cxx}"))?;
    let unity = objects.join("unity.cpp");
    let text: String = sources
        .sources
        .iter()
        .map(|source| format!("#include \"{}\"\n", core.join(source).display()))
        .collect();
    std::fs::write(&unity, text)?;
    let mut files: Vec<PathBuf> = sources
        .sources
        .iter()
        .map(|source| core.join(source))
        .collect();
    files.push(unity);
    let mut flags = sources.flags(&core);
    flags.extend(["-O2", "-Wpedantic", "-Werror"].map(String::from));
    let jobs = std::thread::available_parallelism().map_or(2, usize::from);
    let mut faults = Faults::default();
    for batch in files.chunks(jobs) {
        let results: Vec<(PathBuf, std::io::Result<std::process::Output>)> =
            std::thread::scope(|scope| {
                let running: Vec<_> = batch
                    .iter()
                    .enumerate()
                    .map(|(index, file)| {
                        let object = objects.join(format!(
                            "{}-{index}.o",
                            file.file_stem().unwrap_or_default().to_string_lossy()
                        ));
                        let mut command = Command::new(cxx);
                        command
                            .args(&flags)
                            .arg("-c")
                            .arg(file)
                            .arg("-o")
                            .arg(object);
                        scope.spawn(move || (file.clone(), command.output()))
                    })
                    .collect();
                running
                    .into_iter()
                    .map(|thread| thread.join().expect("a compile thread"))
                    .collect()
            });
        for (file, result) in results {
            match result {
                Ok(ran) if ran.status.success() => {}
                Ok(ran) => faults.add(format!(
                    "{}:\n{}",
                    file.display(),
                    quoted(&lossy(&ran.stderr))
                )),
                Err(error) => faults.add(format!("cannot run {cxx}: {error}")),
            }
        }
    }
    faults.outcome()
}

/// Builds the no_std crate's tests with CXX=cxx, which reruns the build
/// script: neither rustc nor the build script (which passes the compiler's
/// diagnostics on as cargo warnings) may warn. Then runs them.
fn core_with(ctx: &Ctx, cxx: &str) -> Outcome {
    let target = ctx.target(&format!("cxx-{cxx}"));
    let cargo = || {
        let mut cargo = ctx.cargo();
        cargo
            .current_dir(ctx.path("compat/no_std"))
            .env("CXX", cxx)
            .env("CARGO_TARGET_DIR", &target);
        cargo
    };
    let (messages, stderr) =
        cargo_build(cargo().args(["build", "--tests", "--message-format=json"]))?;
    let mut faults = Faults::default();
    for diagnostic in diagnostics(&messages) {
        if diagnostic.level == cargo_metadata::diagnostic::DiagnosticLevel::Warning {
            faults.add(
                diagnostic
                    .rendered
                    .clone()
                    .unwrap_or_else(|| diagnostic.message.clone()),
            );
        }
    }
    for line in stderr.lines().filter(|line| line.starts_with("warning")) {
        faults.add(line);
    }
    faults.outcome()?;
    output(cargo().args(["test", "--quiet"])).map(drop)
}
