//! Compiles the C++ core into a static library linked into the proc macro.
//!
//! The sources are compiled as one or two unity translation units: the
//! standard headers and templates they share are then parsed and
//! instantiated once per unit, which more than halves the compile on every
//! user's critical path.
//!
//! On Unix hosts the C++ compiler is called directly, honouring the same
//! `CXX`, `CXXFLAGS`, `AR` and `CXXSTDLIB` variables as the cc crate: building
//! the cc crate and its dependencies takes about as long as compiling the
//! core itself, and would sit on the critical path of every clean build.
//! Elsewhere (MSVC and other toolchains) the cc crate does the work.

use std::env;
use std::fmt::Write as _;
use std::fs;
use std::path::{Path, PathBuf};

fn sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<PathBuf> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {e}", dir.display()))
        .map(|entry| entry.expect("directory entry").path())
        .collect();
    entries.sort();
    for path in entries {
        if path.is_dir() {
            sources(&path, out);
        } else if path.extension().is_some_and(|ext| ext == "cpp") {
            out.push(path);
        }
    }
}

fn main() {
    let mut files = Vec::new();
    sources(Path::new("core/src"), &mut files);

    // The sources are grouped into at most two translation units, balanced
    // by size, which compile side by side when cargo grants two jobs.
    let jobs: usize = env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()).unwrap_or(1);
    let parts = if cfg!(unix) { jobs.clamp(1, 2) } else { 1 };
    let mut groups: Vec<(u64, String)> = vec![(0, String::new()); parts];
    let mut sized: Vec<(u64, &PathBuf)> = files
        .iter()
        .map(|file| (fs::metadata(file).map_or(0, |m| m.len()), file))
        .collect();
    sized.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    for (size, file) in sized {
        let group = groups.iter_mut().min_by_key(|group| group.0).expect("a group");
        group.0 += size;
        // Included relative to core/src, which is on the include path.
        let relative = file.strip_prefix("core/src").expect("a source under core/src");
        let parts: Vec<_> = relative.iter().map(|part| part.to_string_lossy()).collect();
        let _ = writeln!(group.1, "#include \"{}\"", parts.join("/"));
    }
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let units: Vec<PathBuf> = groups
        .iter()
        .enumerate()
        .map(|(i, group)| {
            let unit = out.join(format!("lorewrit_core_{i}.cpp"));
            fs::write(&unit, &group.1).expect("write a unity source");
            unit
        })
        .collect();

    compile(&units, &out);

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=core/include");
    println!("cargo:rerun-if-changed=core/src");
    for file in &files {
        println!("cargo:rerun-if-changed={}", file.display());
    }
}

#[cfg(unix)]
fn compile(units: &[PathBuf], out: &Path) {
    use std::process::{Command, Stdio};

    let target = env::var("TARGET").unwrap_or_default();
    // Like the cc crate: the target-specific variable first, then the plain one.
    let setting = |name: &str| -> Option<String> {
        let names = [
            format!("{name}_{target}"),
            format!("{name}_{}", target.replace('-', "_")),
            format!("HOST_{name}"),
            name.to_string(),
        ];
        names.iter().find_map(|key| {
            println!("cargo:rerun-if-env-changed={key}");
            env::var(key).ok().filter(|value| !value.trim().is_empty())
        })
    };
    let words = |value: String| value.split_whitespace().map(String::from).collect::<Vec<_>>();

    let cxx = words(setting("CXX").unwrap_or_else(|| "c++".to_string()));
    // Unoptimised builds (proc macros are, by default) get -Og, not -O0: at
    // -O0 every small accessor of the core stays a call and an expansion
    // takes about three times as long, while -Og adds under a tenth to the
    // compile.
    let opt_level = match env::var("OPT_LEVEL").as_deref() {
        Ok("1") => "-O1",
        Ok("2") => "-O2",
        Ok("3") => "-O3",
        Ok("s" | "z") => "-Os",
        _ => "-Og",
    };
    let mut flags: Vec<String> = ["-std=c++17", "-fPIC", opt_level, "-Wall", "-Wextra"]
        .iter()
        .map(|flag| flag.to_string())
        .collect();
    flags.extend(["-I", "core/include", "-I", "core/src"].map(String::from));
    if env::var("DEBUG").as_deref() == Ok("true") {
        flags.push("-g".to_string());
    }
    flags.extend(setting("CXXFLAGS").map(words).unwrap_or_default());

    let objects: Vec<PathBuf> = units.iter().map(|unit| unit.with_extension("o")).collect();
    let compiles: Vec<_> = units
        .iter()
        .zip(&objects)
        .map(|(unit, object)| {
            let mut command = Command::new(&cxx[0]);
            command.args(&cxx[1..]).args(&flags).arg("-c").arg(unit).arg("-o").arg(object);
            let child = command
                .stdout(Stdio::null())
                .stderr(Stdio::piped())
                .spawn()
                .unwrap_or_else(|e| panic!("cannot run {:?}: {e}", command.get_program()));
            (command, child)
        })
        .collect();
    for (command, child) in compiles {
        report(&command, child.wait_with_output());
    }

    let library = out.join("liblorewrit_core.a");
    let _ = fs::remove_file(&library);
    let ar = words(setting("AR").unwrap_or_else(|| "ar".to_string()));
    let mut archive = Command::new(&ar[0]);
    archive.args(&ar[1..]).arg("crs").arg(&library).args(&objects);
    let output = archive.output();
    report(&archive, output);

    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=lorewrit_core");
    let stdlib = setting("CXXSTDLIB").unwrap_or_else(|| {
        let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
        let libcxx = ["macos", "ios", "freebsd", "openbsd", "android"].contains(&os.as_str());
        (if libcxx { "c++" } else { "stdc++" }).to_string()
    });
    println!("cargo:rustc-link-lib={stdlib}");
}

/// Checks a tool's run, passing its diagnostics on as cargo warnings.
#[cfg(unix)]
fn report(command: &std::process::Command, output: std::io::Result<std::process::Output>) {
    let output = output.unwrap_or_else(|e| panic!("cannot run {:?}: {e}", command.get_program()));
    for line in String::from_utf8_lossy(&output.stderr).lines() {
        println!("cargo:warning={line}");
    }
    assert!(output.status.success(), "{command:?} failed with {}", output.status);
}

#[cfg(not(unix))]
fn compile(units: &[PathBuf], _out: &Path) {
    cc::Build::new()
        .cpp(true)
        .std("c++17")
        .include("core/include")
        .include("core/src")
        .warnings(true)
        .extra_warnings(true)
        .files(units)
        .compile("lorewrit_core");
}
