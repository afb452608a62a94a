//! The crate's build path driven by hand, for the checks: settings.awk and
//! build.sh run as build.rs runs them, copies of the package with one of
//! its paths turned, and what build.rs adds for an MSVC-like compiler.

use std::path::{Path, PathBuf};
use std::process::Command;

use crate::check::{failed, Problem};
use crate::ctx::Ctx;
use crate::files::read;
use crate::process::output;

/// The triple settings.awk is told it builds for: it only looks
/// variables up by it, so no real target is needed.
pub const TARGET: &str = "x86_64-unknown-linux-gnu";

/// settings.awk, and through it build.sh, as build.rs runs them on Unix:
/// from the package at `package`, with OUT_DIR=`out` and `path_first`
/// first on PATH. No other variable is set than those below, which are
/// what cargo would set for one job on Linux, and `vars`, which take their
/// place.
pub fn settings_awk(
    package: &Path,
    out: &Path,
    path_first: &Path,
    vars: &[(&str, &str)],
) -> Command {
    let mut path = std::ffi::OsString::from(path_first);
    if let Some(rest) = std::env::var_os("PATH") {
        path.push(":");
        path.push(rest);
    }
    let mut command = Command::new("awk");
    command
        .current_dir(package)
        .env_clear()
        .env("PATH", path)
        .env("TARGET", TARGET)
        .env("CARGO_MANIFEST_DIR", package)
        .env("OUT_DIR", out)
        .env("NUM_JOBS", "1")
        .env("CARGO_CFG_TARGET_OS", "linux")
        .envs(vars.iter().copied())
        .args(["-f", "core/compile/settings.awk"]);
    command
}

/// The values of the `cargo:KEY=VALUE` lines a build script printed.
pub fn printed<'a>(stdout: &'a str, key: &'a str) -> impl Iterator<Item = &'a str> + 'a {
    stdout.lines().filter_map(move |line| {
        line.strip_prefix("cargo:")?
            .strip_prefix(key)?
            .strip_prefix('=')
    })
}

/// Copies the package's files, as `cargo package` lists them, to
/// `base/package/lorewrit`, and compat/cc, a user crate that derives
/// through every part of the core, to `base/package/user`. Returns the
/// copy of the package.
pub fn package_copy(ctx: &Ctx, base: &Path) -> Result<PathBuf, Problem> {
    let package = base.join("package");
    if package.exists() {
        std::fs::remove_dir_all(&package)?;
    }
    let copy = package.join("lorewrit");
    let listed = output(
        ctx.cargo()
            .args(["package", "--quiet", "--allow-dirty", "--list"]),
    )?;
    let mut copied = 0;
    for file in listed.lines() {
        // The list also names files cargo writes into the package itself.
        let from = ctx.root.join(file);
        if !from.is_file() {
            continue;
        }
        let to = copy.join(file);
        std::fs::create_dir_all(to.parent().unwrap_or(&copy))?;
        std::fs::copy(&from, &to)?;
        copied += 1;
    }
    if copied == 0 || !copy.join("build.rs").is_file() {
        return Err(failed(format!(
            "cargo package --list named no build.rs among {copied} files"
        )));
    }
    crate::files::copy_tree(&ctx.path("compat/cc"), &package.join("user"))?;
    Ok(copy)
}

fn edit(path: &Path, change: impl FnOnce(&str) -> Result<String, Problem>) -> Result<(), Problem> {
    std::fs::write(path, change(&read(path)?)?)?;
    Ok(())
}

/// Turns the copy of the package at `copy` so that build.rs takes the path
/// of hosts other than Unix, through the cc crate, on every host, with cc
/// a build dependency everywhere. Fails if build.rs or Cargo.toml no longer
/// has the split this turns.
pub fn take_cc_path(copy: &Path) -> Result<(), Problem> {
    let split = || {
        failed("build.rs or Cargo.toml no longer has the cfg(unix) split that the cc path's check turns")
    };
    edit(&copy.join("build.rs"), |text| {
        let turned: Vec<&str> = text
            .lines()
            .map(|line| match line {
                "#[cfg(unix)]" => "#[cfg(not(unix))]",
                "#[cfg(not(unix))]" => "#[cfg(unix)]",
                line => line,
            })
            .collect();
        // The `compile` that builds with cc must now be the Unix one.
        let cfg_of_cc = turned
            .iter()
            .take_while(|line| !line.contains("cc::Build"))
            .filter(|line| line.starts_with("#[cfg("))
            .last();
        if cfg_of_cc != Some(&"#[cfg(unix)]")
            || turned.iter().all(|line| !line.contains("cc::Build"))
        {
            return Err(split());
        }
        Ok(turned.join("\n") + "\n")
    })?;
    edit(&copy.join("Cargo.toml"), |text| {
        let header = "[target.'cfg(not(unix))'.build-dependencies]";
        if text.lines().filter(|line| *line == header).count() != 1 {
            return Err(split());
        }
        Ok(text.replacen(header, "[build-dependencies]", 1))
    })
}

/// Turns build.sh in the copy of the package at `copy` so that every
/// target takes the archive path, which targets whose linker cannot take
/// an object by name take: the one line that keeps Linux and its kind off
/// it names none of them. Fails unless that is one line that names Linux.
pub fn take_archive_path(copy: &Path) -> Result<(), Problem> {
    let script = copy.join("core/compile/build.sh");
    edit(&script, |text| {
        let mut turned = Vec::new();
        let lines: Vec<String> = text
            .lines()
            .map(|line| {
                let body = line.trim_start();
                let Some(targets) = body.strip_suffix(") library= ;;") else {
                    return line.to_string();
                };
                if !targets
                    .chars()
                    .all(|c| c.is_ascii_lowercase() || c == '|' || c == ' ')
                {
                    return line.to_string();
                }
                turned.push(targets.to_string());
                format!("{}none) library= ;;", &line[..line.len() - body.len()])
            })
            .collect();
        let names_linux = |targets: &String| targets.split('|').any(|os| os.trim() == "linux");
        if turned.len() != 1 || !turned.iter().all(names_linux) {
            return Err(failed(
                "build.sh no longer has the one line that keeps Linux off the archive, which the archive check turns",
            ));
        }
        Ok(lines.join("\n") + "\n")
    })
}

/// The flags build.rs adds for an MSVC-like compiler, read off its
/// `is_like_msvc()` block: the one reader of them for every check.
pub fn msvc_flags(root: &Path) -> Result<Vec<String>, Problem> {
    let text = read(&root.join("build.rs"))?;
    let mut flags = Vec::new();
    let block = text
        .lines()
        .skip_while(|line| !line.contains("is_like_msvc()"));
    for line in block.take_while(|line| *line != "    }") {
        let mut rest = line;
        while let Some(at) = rest.find("flag(\"") {
            rest = &rest[at + "flag(\"".len()..];
            let Some(end) = rest.find("\")") else { break };
            flags.push(rest[..end].to_string());
            rest = &rest[end..];
        }
    }
    if flags.is_empty() {
        return Err(failed(
            "build.rs no longer adds flags for an MSVC-like compiler in an `is_like_msvc()` block",
        ));
    }
    Ok(flags)
}

/// What build.sh prints on stderr, and all it prints there, when no C++
/// compiler can be run: `tried` names the compiler it looked for.
pub fn no_compiler_message(tried: &str) -> String {
    format!(
        "lorewrit compiles its C++17 core when the crate is built, but no C++ compiler could be run.\n  \
         tried: {tried}: not found\n  \
         fix: install g++ or clang++ (on Debian: apt-get install g++), or set CXX to a C++17 compiler.\n"
    )
}
