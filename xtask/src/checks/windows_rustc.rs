//! Windows' own rustc, under wine, building the derive through build.rs's
//! path for hosts other than Unix (the cc crate) and loading it.
//!
//! Everything comes from the repository's files at check time: rustup's
//! windows-gnu toolchain of the pinned release; a fresh wine prefix with
//! platforms/windows/process_prng.c as its `bcryptprimitives.dll`; and
//! platforms/windows/unix_tool.c compiled once for each tool that cargo,
//! rustc and the cc crate start on Windows, each running Debian's MinGW
//! tool of its name. Cargo's registry dependencies come vendored by the
//! Linux cargo, so that the Windows one reads no network.
//!
//! Then, all through the Windows cargo: the build takes the cc path (its
//! build script's link lines and unity unit, read from cargo's messages);
//! the errors example prints compat/expected/errors.txt; compat/cc prints
//! its expected.txt; each case of tests/diagnostics/tests/ui fails to
//! compile with the same text as Linux's rustc of the same release gives,
//! CRs and path separators aside; lorewrit's tests pass.

use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::time::Instant;

use crate::cargo_json;
use crate::check::{ensure, failed, missing, Outcome, Problem};
use crate::core_sources::CoreSources;
use crate::ctx::Ctx;
use crate::process::{capture, output};
use crate::toolchain;
use crate::tools::wine_program;

/// A Windows host of rustup's, and the Debian MinGW that stands in for its
/// C and C++ tools.
pub struct WindowsHost {
    pub triple: &'static str,
    /// The prefix of Debian's MinGW tools for it (`…-g++`, `…-ar`).
    pub mingw: &'static str,
}

pub const X86_64_GNU: WindowsHost = WindowsHost {
    triple: "x86_64-pc-windows-gnu",
    mingw: "x86_64-w64-mingw32",
};

/// The check on 64-bit windows-gnu, of the pinned release: rustup serves
/// windows-gnu for some releases only, and the pinned one is among them.
pub fn windows_rustc(ctx: &Ctx) -> Outcome {
    check_on(ctx, &X86_64_GNU, &toolchain::pinned(&ctx.root)?)
}

/// The check for `host`, with rustup's `release` of it.
pub fn check_on(ctx: &Ctx, host: &WindowsHost, release: &str) -> Outcome {
    let wine = step(
        "the toolchain, the wine prefix and the tool bridges",
        || Wine::set_up(ctx, host, &install(&format!("{release}-{}", host.triple))?),
    )?;
    let derive = step("cargo.exe build, through the cc path", || {
        build_through_cc(ctx, &wine)
    })?;
    step("cargo.exe run --example errors", || {
        errors_example(ctx, &wine)
    })?;
    step("compat/cc, a user crate", || user_crate(ctx, &wine))?;
    step("the derive's errors against Linux's rustc", || {
        derive_errors(ctx, &wine, &derive)
    })?;
    step("cargo.exe test -p lorewrit", || tests(ctx, &wine))
}

/// Runs one stage, saying how long it took.
fn step<T>(what: &str, stage: impl FnOnce() -> Result<T, Problem>) -> Result<T, Problem> {
    let start = Instant::now();
    let result = stage();
    println!(
        "    {what}: {} ({:.0} s)",
        if result.is_ok() { "done" } else { "failed" },
        start.elapsed().as_secs_f64()
    );
    result
}

/// The toolchain's directory, installed if it is not.
fn install(toolchain: &str) -> Result<PathBuf, Problem> {
    let home = output(Command::new("rustup").args(["show", "home"]))?;
    let dir = Path::new(home.trim()).join("toolchains").join(toolchain);
    if dir.join("bin/cargo.exe").is_file() {
        return Ok(dir);
    }
    let args = [
        "toolchain",
        "install",
        toolchain,
        "--force-non-host",
        "--profile",
        "minimal",
    ];
    let result = capture(Command::new("rustup").args(args))?;
    if !result.status.success() || !dir.join("bin/rustc.exe").is_file() {
        return Err(missing(format!(
            "the toolchain {toolchain} (rustup {}): {}",
            args.join(" "),
            String::from_utf8_lossy(&result.stderr).trim()
        )));
    }
    Ok(dir)
}

/// A Unix path as wine's drive Z: shows it (a fresh prefix maps Z: to /).
fn dos(path: &Path) -> String {
    format!("Z:{}", path.display()).replace('/', "\\")
}

/// A Windows path on drive Z: as a Unix path.
fn unix(path: &str) -> Result<PathBuf, Problem> {
    let rest = path
        .strip_prefix("Z:")
        .or_else(|| path.strip_prefix("z:"))
        .ok_or_else(|| failed(format!("{path} is not on drive Z:")))?;
    Ok(PathBuf::from(rest.replace('\\', "/")))
}

/// A C string literal of `text`, for a `-D` definition.
fn c_string(text: &str) -> String {
    format!("\"{}\"", text.replace('\\', "\\\\").replace('"', "\\\""))
}

/// Compiles a C file of platforms/windows with MinGW, without a warning,
/// linked statically: wine has no MinGW runtime of its own.
fn mingw_cc(
    ctx: &Ctx,
    host: &WindowsHost,
    source: &str,
    out: &Path,
    flags: &[String],
    libraries: &[&str],
) -> Outcome {
    let mut command = Command::new(format!("{}-gcc", host.mingw));
    command
        .args(["-std=c99", "-Wall", "-Wextra", "-Werror", "-O2", "-static"])
        .args(flags)
        .arg(ctx.path("platforms/windows").join(source))
        .arg("-o")
        .arg(out)
        .args(libraries);
    output(&mut command).map(drop)
}

/// A MinGW runtime library's directory, as MinGW's g++ finds it.
fn runtime_dir(host: &WindowsHost, library: &str) -> Result<PathBuf, Problem> {
    let found = output(
        Command::new(format!("{}-g++", host.mingw)).arg(format!("-print-file-name={library}")),
    )?;
    let path = PathBuf::from(found.trim());
    // g++ prints the bare name when it finds nothing.
    match path.parent() {
        Some(dir) if path.is_file() && path.is_absolute() => Ok(dir.to_path_buf()),
        _ => Err(failed(format!("MinGW's g++ does not find {library}"))),
    }
}

/// A wine prefix of the check's own, and what runs in it.
struct Wine {
    program: PathBuf,
    prefix: PathBuf,
    /// The toolchain's directory.
    rust: PathBuf,
    /// WINEPATH: the bridges, the toolchain's programs, MinGW's runtime.
    path: String,
    cargo_home: PathBuf,
    target: PathBuf,
}

impl Wine {
    fn set_up(ctx: &Ctx, host: &WindowsHost, rust: &Path) -> Result<Self, Problem> {
        let program = wine_program().ok_or_else(|| missing("wine"))?;
        let scratch = ctx.scratch();
        let (bin, drives, shim) = (
            scratch.join("bin"),
            scratch.join("drives"),
            scratch.join("shim"),
        );
        for dir in [&bin, &drives, &shim] {
            std::fs::create_dir_all(dir)?;
        }
        std::os::unix::fs::symlink("/", drives.join("Z:"))?;

        let mut path = vec![dos(&bin), dos(&rust.join("bin"))];
        for library in ["libstdc++-6.dll", "libwinpthread-1.dll"] {
            path.push(dos(&runtime_dir(host, library)?));
        }
        let cargo_home = scratch.join("cargo-home");
        let vendor = scratch.join("vendor");
        std::fs::create_dir_all(&cargo_home)?;
        // The Linux cargo vendors what the lock file names; the Windows one
        // then reads only that directory.
        output(
            ctx.cargo()
                .args(["vendor", "--locked", "--versioned-dirs"])
                .arg(&vendor),
        )?;
        std::fs::write(
            cargo_home.join("config.toml"),
            format!(
                "[source.crates-io]\nreplace-with = \"vendored\"\n\n\
                 [source.vendored]\ndirectory = '{}'\n",
                dos(&vendor)
            ),
        )?;
        let wine = Wine {
            program,
            prefix: scratch.join("prefix"),
            rust: rust.to_path_buf(),
            path: path.join(";"),
            cargo_home,
            target: ctx.target(&format!("windows-rustc-{}", host.triple)),
        };

        // The name each tool is started by on Windows, and Debian's tool.
        // rustc's linker for windows-gnu is `<mingw>-gcc`; the cc crate
        // starts `g++`, `ar`; rustc's raw-dylib imports need `dlltool`.
        let linker = format!("{}-gcc", host.mingw);
        let tools = [
            ("g++", format!("{}-g++", host.mingw)),
            (linker.as_str(), linker.clone()),
            ("ar", format!("{}-ar", host.mingw)),
            ("dlltool", format!("{}-dlltool", host.mingw)),
        ];
        let shim_dll = shim.join("bcryptprimitives.dll");
        // wineboot takes seconds to make the prefix: the programs compile
        // meanwhile, each on its own.
        let results: Vec<Outcome> = std::thread::scope(|scope| {
            let mut jobs = vec![scope.spawn(|| wine.boot())];
            jobs.push(scope.spawn(|| {
                mingw_cc(
                    ctx,
                    host,
                    "process_prng.c",
                    &shim_dll,
                    &["-shared".into()],
                    &["-ladvapi32"],
                )
            }));
            for (name, tool) in &tools {
                let (bin, drives) = (&bin, &drives);
                jobs.push(scope.spawn(move || {
                    let mut flags = vec![format!("-DUNIX_TOOL={}", c_string(tool))];
                    if *name == "g++" {
                        flags.push(format!(
                            "-DDRIVE_LINKS={}",
                            c_string(&drives.display().to_string())
                        ));
                    }
                    let exe = bin.join(format!("{name}.exe"));
                    mingw_cc(ctx, host, "unix_tool.c", &exe, &flags, &["-lshell32"])
                }));
            }
            jobs.into_iter()
                .map(|job| {
                    job.join()
                        .unwrap_or_else(|_| Err(failed("a set-up thread panicked")))
                })
                .collect()
        });
        results.into_iter().collect::<Outcome>()?;
        let system32 = wine.prefix.join("drive_c/windows/system32");
        ensure(system32.is_dir(), || {
            format!("wineboot made no {}", system32.display())
        })?;
        std::fs::copy(&shim_dll, system32.join("bcryptprimitives.dll"))?;
        Ok(wine)
    }

    /// Makes the prefix, with a wineserver that stays up between the
    /// check's programs. Otherwise each would start wine's own services
    /// anew, and they, holding its output's pipes until the server exits,
    /// would keep its output open seconds after it ended.
    fn boot(&self) -> Outcome {
        std::fs::create_dir_all(&self.prefix)?;
        let quiet = |command: &mut Command| -> Outcome {
            let status = command
                .stdin(Stdio::null())
                .stdout(Stdio::null())
                .stderr(Stdio::null())
                .status()?;
            ensure(status.success(), || {
                format!("{command:?} exited with {status}")
            })
        };
        // A minute's grace after the last program: the server ends by
        // itself should this process end without ending it.
        quiet(self.server().arg("-p60"))?;
        // The services wineboot starts live on: they get no pipe of ours.
        quiet(self.command("wineboot").arg("-i"))
    }

    /// The prefix's wineserver.
    fn server(&self) -> Command {
        let program = ["wineserver64", "wineserver"]
            .iter()
            .filter_map(|name| Some(self.program.parent()?.join(name)))
            .find(|path| path.is_file())
            .unwrap_or_else(|| PathBuf::from("wineserver"));
        let mut command = Command::new(program);
        command.env("WINEPREFIX", &self.prefix);
        command
    }

    /// `program` under wine in the prefix, from the repository's root,
    /// with none of this process's Rust or C++ settings: they name Unix
    /// paths.
    fn command(&self, program: impl AsRef<std::ffi::OsStr>) -> Command {
        let mut command = Command::new(&self.program);
        command.arg(program).env_clear();
        for key in ["PATH", "HOME", "USER", "LANG", "LC_ALL"] {
            if let Some(value) = std::env::var_os(key) {
                command.env(key, value);
            }
        }
        command
            .env("WINEPREFIX", &self.prefix)
            .env("WINEDEBUG", "-all")
            // No offer to install .NET or a browser engine.
            .env("WINEDLLOVERRIDES", "mscoree,mshtml=")
            .env("WINEPATH", &self.path)
            .env("CARGO_HOME", dos(&self.cargo_home))
            .env("CARGO_TARGET_DIR", dos(&self.target))
            // rustc's incremental cache meets wine's file sharing: a copy
            // of a file rustc still holds open fails with a warning.
            .env("CARGO_INCREMENTAL", "0")
            .current_dir(Path::new(&self.prefix).parent().unwrap_or(Path::new("/")));
        command
    }

    fn cargo(&self, dir: &Path) -> Command {
        let mut command = self.command(self.rust.join("bin/cargo.exe"));
        command.current_dir(dir).arg("--color=never");
        command
    }

    fn rustc(&self, dir: &Path) -> Command {
        let mut command = self.command(self.rust.join("bin/rustc.exe"));
        command.current_dir(dir);
        command
    }
}

impl Drop for Wine {
    /// Ends the prefix's wineserver and wine's services before the prefix
    /// is removed.
    fn drop(&mut self) {
        let _ = self.server().arg("-k").output();
    }
}

/// The command's stdout, CRs stripped, if it succeeds.
fn stdout_of(command: &mut Command) -> Result<String, Problem> {
    Ok(output(command)?.replace('\r', ""))
}

/// Builds the crate and its errors example with the Windows cargo. The
/// build script must have compiled the core through the cc crate: its link
/// lines are the cc crate's (the archive, then the C++ library), and its
/// `OUT_DIR` holds the archive and build.rs's unity unit of every source,
/// which only the cc path writes. Gives the derive's library.
fn build_through_cc(ctx: &Ctx, wine: &Wine) -> Result<String, Problem> {
    // With the example: Windows' cargo builds the derive once for both.
    let json = output(wine.cargo(&ctx.root).args([
        "build",
        "--frozen",
        "-p",
        "lorewrit",
        "--example",
        "errors",
        "--message-format=json",
    ]))?;
    let messages = cargo_json::messages(&json);
    let script = cargo_json::build_script_of(&messages, "lorewrit")?;
    let libs: Vec<&str> = script.linked_libs.iter().map(|lib| lib.as_str()).collect();
    let paths: Vec<&str> = script.linked_paths.iter().map(|p| p.as_str()).collect();
    let out_dir = script.out_dir.as_str();
    ensure(libs == ["static=lorewrit_core", "stdc++"], || {
        format!("the build script links {libs:?}, not the cc crate's archive and libstdc++")
    })?;
    ensure(paths == [format!("native={out_dir}")], || {
        format!("the build script's link paths are {paths:?}, not its OUT_DIR {out_dir}")
    })?;
    let out = unix(out_dir)?;
    ensure(out.join("liblorewrit_core.a").is_file(), || {
        format!("no archive liblorewrit_core.a in {}", out.display())
    })?;
    let unit = std::fs::read_to_string(out.join("lorewrit_core.cpp")).map_err(|error| {
        failed(format!(
            "no unity unit of the cc path in {}: {error}",
            out.display()
        ))
    })?;
    for source in CoreSources::read(&ctx.root)?.sources {
        ensure(unit.contains(&format!("/core/{source}\"")), || {
            format!("the cc path's unity unit does not include {source}:\n{unit}")
        })?;
    }
    let files = cargo_json::artifact_files(&messages, "lorewrit");
    files
        .iter()
        .find(|file| file.ends_with(".dll"))
        .map(|file| file.to_string())
        .ok_or_else(|| failed(format!("cargo reports no lorewrit DLL, only {files:?}")))
}

fn errors_example(ctx: &Ctx, wine: &Wine) -> Outcome {
    let printed =
        stdout_of(
            wine.cargo(&ctx.root)
                .args(["run", "--frozen", "-q", "--example", "errors"]),
        )?;
    same(
        "the errors example",
        &printed,
        &ctx.path("compat/expected/errors.txt"),
    )
}

/// compat/cc, copied, against the repository's crate.
fn user_crate(ctx: &Ctx, wine: &Wine) -> Outcome {
    let from = ctx.path("compat/cc");
    let user = ctx.scratch().join("user");
    std::fs::create_dir_all(user.join("src"))?;
    for file in ["Cargo.lock", "src/main.rs"] {
        std::fs::copy(from.join(file), user.join(file))?;
        // With the original's time, a rerun finds its build fresh.
        let modified = std::fs::metadata(from.join(file))?.modified()?;
        std::fs::File::options()
            .write(true)
            .open(user.join(file))?
            .set_modified(modified)?;
    }
    let manifest = std::fs::read_to_string(from.join("Cargo.toml"))?;
    let dependency = "lorewrit = { path = \"../lorewrit\" }";
    ensure(manifest.contains(dependency), || {
        format!("compat/cc/Cargo.toml no longer has `{dependency}`")
    })?;
    let manifest = manifest.replace(
        dependency,
        &format!("lorewrit = {{ path = '{}' }}", dos(&ctx.root)),
    );
    std::fs::write(user.join("Cargo.toml"), manifest)?;
    let printed = stdout_of(wine.cargo(&user).args(["run", "--frozen", "-q"]))?;
    same("compat/cc", &printed, &from.join("expected.txt"))
}

/// Fails unless `printed` is the file's text.
fn same(what: &str, printed: &str, expected: &Path) -> Outcome {
    let expected_text = std::fs::read_to_string(expected)?;
    ensure(printed == expected_text, || {
        format!(
            "{what} printed what {} does not hold:\n{}",
            expected.display(),
            difference(&expected_text, printed)
        )
    })
}

/// The first line where two texts part, with its number.
fn difference(expected: &str, actual: &str) -> String {
    let (mut want, mut got) = (expected.lines(), actual.lines());
    for number in 1.. {
        match (want.next(), got.next()) {
            (None, None) => break,
            (a, b) if a == b => continue,
            (a, b) => {
                return format!(
                    "    line {number}: expected {:?}\n    line {number}: found    {:?}",
                    a.unwrap_or("<end>"),
                    b.unwrap_or("<end>")
                )
            }
        }
    }
    "    (they differ in line endings only)".into()
}

/// The Linux derive of the pinned release's cargo, as cargo reports it.
fn linux_derive(ctx: &Ctx) -> Result<String, Problem> {
    let json = output(ctx.cargo().args([
        "build",
        "--locked",
        "-p",
        "lorewrit",
        "--message-format=json",
    ]))?;
    let messages = cargo_json::messages(&json);
    let files = cargo_json::artifact_files(&messages, "lorewrit");
    files
        .iter()
        .find(|file| file.ends_with(".so"))
        .map(|file| file.to_string())
        .ok_or_else(|| failed(format!("cargo reports no lorewrit .so, only {files:?}")))
}

/// Every case of the diagnostics' tests, compiled by Windows' rustc and by
/// Linux's of the same release, each against its own build of the derive:
/// both must fail as a compile error (exit code 1, not the 101 of a crash)
/// with the same text, CRs and path separators aside.
fn derive_errors(ctx: &Ctx, wine: &Wine, windows_derive: &str) -> Outcome {
    let linux_derive = linux_derive(ctx)?;
    let dir = &ctx.path("tests/diagnostics");
    let mut cases: Vec<String> = std::fs::read_dir(dir.join("tests/ui"))?
        .filter_map(|entry| {
            let name = entry.ok()?.file_name().into_string().ok()?;
            Some(name.strip_suffix(".rs")?.to_string())
        })
        .collect();
    cases.sort();
    ensure(!cases.is_empty(), || {
        "no case in tests/diagnostics/tests/ui".into()
    })?;
    let linux_out = ctx.fresh_dir("errors-linux")?;
    let windows_out = ctx.fresh_dir("errors-windows")?;
    let args = |case: &str, derive: &str, out: String| -> Vec<String> {
        vec![
            "--edition=2021".into(),
            "--crate-type=bin".into(),
            format!("--crate-name={case}"),
            "--color=never".into(),
            "--extern".into(),
            format!("lorewrit={derive}"),
            "--out-dir".into(),
            out,
            format!("tests/ui/{case}.rs"),
        ]
    };
    // Each rustc.exe spends most of its second starting under wine: the
    // cases run side by side.
    let results: Vec<Result<(Output, Output), Problem>> = std::thread::scope(|scope| {
        let runs: Vec<_> = cases
            .iter()
            .map(|case| {
                let (linux_derive, windows_out, linux_out) =
                    (&linux_derive, &windows_out, &linux_out);
                scope.spawn(move || {
                    let windows = capture(wine.rustc(dir).args(args(
                        case,
                        windows_derive,
                        dos(windows_out),
                    )))?;
                    let linux = capture(ctx.command("rustc").current_dir(dir).args(args(
                        case,
                        linux_derive,
                        linux_out.display().to_string(),
                    )))?;
                    Ok((windows, linux))
                })
            })
            .collect();
        runs.into_iter()
            .map(|run| {
                run.join()
                    .unwrap_or_else(|_| Err(failed("a case's thread panicked")))
            })
            .collect()
    });
    let mut problems = Vec::new();
    for (case, result) in cases.iter().zip(results) {
        let (windows, linux) = result?;
        let text = |output: &Output| {
            String::from_utf8_lossy(&output.stderr)
                .replace('\r', "")
                .replace('\\', "/")
        };
        let (windows_text, linux_text) = (text(&windows), text(&linux));
        if linux.status.code() != Some(1) {
            problems.push(format!(
                "{case}: Linux's rustc exited with {}, not 1:\n{linux_text}",
                linux.status
            ));
        } else if windows.status.code() != Some(1) {
            problems.push(format!(
                "{case}: Windows' rustc exited with {}, not 1:\n{windows_text}",
                windows.status
            ));
        } else if windows_text != linux_text {
            problems.push(format!(
                "{case}: Windows' rustc says otherwise than Linux's:\n{}",
                difference(&linux_text, &windows_text)
            ));
        }
    }
    println!(
        "    {} derive errors compared, {} differ",
        cases.len(),
        problems.len()
    );
    ensure(problems.is_empty(), || problems.join("\n"))
}

/// lorewrit's own tests and doc tests under the Windows cargo; some must
/// have run.
fn tests(ctx: &Ctx, wine: &Wine) -> Outcome {
    let printed = stdout_of(
        wine.cargo(&ctx.root)
            .args(["test", "--frozen", "-p", "lorewrit"]),
    )?;
    let passed: usize = printed
        .lines()
        .filter_map(|line| line.strip_prefix("test result: ok. "))
        .filter_map(|rest| rest.split(' ').next()?.parse::<usize>().ok())
        .sum();
    println!("    lorewrit's tests: {passed} passed");
    ensure(passed > 0, || {
        format!("cargo.exe test ran no test:\n{printed}")
    })
}
