//! Compiles the C++ core into a static library linked into the proc macro.
//!
//! `core/src/sources.txt` says what the core is: its language standard,
//! warnings, include directories and sources. The sources are compiled as
//! unity translation units side by side, as many as cargo grants jobs, up
//! to one per `sources` line; with one job all sources make one unit.
//!
//! On Unix hosts the C++ compiler is called directly, honouring the same
//! `CXX`, `CXXFLAGS`, `AR` and `CXXSTDLIB` variables as the cc crate: building
//! the cc crate and its dependencies takes longer than compiling the core
//! itself, and would sit on the critical path of every clean build.
//! Elsewhere (MSVC and other toolchains) the cc crate does the work.
//!
//! This script is compiled on the same critical path, so it is kept plain:
//! loops rather than iterator chains and closures, which each cost code
//! generation in an unoptimised build.

use std::env;
use std::fs;

/// What `core/src/sources.txt` says, with paths made absolute.
struct Description {
    standard: String,
    #[cfg_attr(not(unix), allow(dead_code))]
    warnings: Vec<String>,
    includes: Vec<String>,
    /// The text of each unity unit: `#include` lines.
    units: Vec<String>,
}

fn describe(core: &str) -> Description {
    let path = format!("{core}/src/sources.txt");
    let text = match fs::read_to_string(&path) {
        Ok(text) => text,
        Err(error) => panic!("cannot read {path}: {error}"),
    };
    let mut description = Description {
        standard: String::new(),
        warnings: Vec::new(),
        includes: Vec::new(),
        units: Vec::new(),
    };
    for line in text.lines() {
        let Some((key, values)) = line.split_once(':') else { continue };
        match key {
            "standard" => description.standard = values.trim().to_string(),
            "warnings" => {
                for flag in values.split_whitespace() {
                    description.warnings.push(flag.to_string());
                }
            }
            "includes" => {
                for dir in values.split_whitespace() {
                    description.includes.push(format!("{core}/{dir}"));
                }
            }
            "sources" => {
                let mut unit = String::new();
                for file in values.split_whitespace() {
                    unit += &format!("#include \"{core}/{file}\"\n");
                }
                description.units.push(unit);
            }
            _ => {}
        }
    }
    description
}

fn main() {
    // Absolute, so that the units in OUT_DIR find their sources and
    // diagnostics name them in full.
    let manifest = env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR");
    let core = format!("{}/core", manifest.replace('\\', "/"));
    let mut description = describe(&core);
    let jobs: usize = match env::var("NUM_JOBS") {
        Ok(n) => n.parse().unwrap_or(1),
        Err(_) => 1,
    };
    // As many units as jobs, up to one per `sources` line: unit k of n
    // takes the lines [k * lines / n, (k + 1) * lines / n).
    let lines = description.units.len();
    let n = if cfg!(unix) { jobs.clamp(1, lines.max(1)) } else { 1 };
    let mut merged = Vec::new();
    for k in 0..n {
        merged.push(description.units[k * lines / n..(k + 1) * lines / n].concat());
    }
    description.units = merged;
    let out = env::var("OUT_DIR").expect("OUT_DIR");
    let mut units = Vec::new();
    for (i, text) in description.units.iter().enumerate() {
        let unit = format!("{out}/lorewrit_core_{i}.cpp");
        fs::write(&unit, text).expect("write a unity source");
        units.push(unit);
    }

    compile(&description, &units, &out);

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=core/include");
    println!("cargo:rerun-if-changed=core/src");
}

/// The first of `NAME_<target>`, `NAME_<target with underscores>`,
/// `HOST_NAME` and `NAME` that is set and not blank, like the cc crate: its
/// name and its value.
#[cfg(unix)]
fn setting(name: &str) -> Option<(String, String)> {
    let target = env::var("TARGET").unwrap_or_default();
    let keys = [
        format!("{name}_{target}"),
        format!("{name}_{}", target.replace('-', "_")),
        format!("HOST_{name}"),
        name.to_string(),
    ];
    for key in keys {
        println!("cargo:rerun-if-env-changed={key}");
        if let Ok(value) = env::var(&key) {
            if !value.trim().is_empty() {
                return Some((key, value));
            }
        }
    }
    None
}

#[cfg(unix)]
fn compile(description: &Description, units: &[String], out: &str) {
    use std::process::{Command, Stdio};

    let cxx_setting = setting("CXX");
    let cxx = match &cxx_setting {
        Some((_, value)) => value.clone(),
        None => "c++".to_string(),
    };
    let mut cxx_words = cxx.split_whitespace();
    let cxx_program = cxx_words.next().unwrap_or("c++");
    let mut flags: Vec<String> = Vec::new();
    for word in cxx_words {
        flags.push(word.to_string());
    }
    flags.push(format!("-std={}", description.standard));
    flags.push("-fPIC".to_string());
    // Unoptimised builds (proc macros are, by default) get -Og, not -O0: at
    // -O0 every small accessor of the core stays a call.
    let opt_level = match env::var("OPT_LEVEL").as_deref() {
        Ok("1") => "-O1",
        Ok("2") => "-O2",
        Ok("3") => "-O3",
        Ok("s" | "z") => "-Os",
        _ => "-Og",
    };
    flags.push(opt_level.to_string());
    flags.extend_from_slice(&description.warnings);
    for dir in &description.includes {
        flags.push(format!("-I{dir}"));
    }
    if env::var("DEBUG").as_deref() == Ok("true") {
        flags.push("-g".to_string());
    }
    if let Some((_, value)) = setting("CXXFLAGS") {
        for word in value.split_whitespace() {
            flags.push(word.to_string());
        }
    }

    let mut compiles = Vec::new();
    let mut objects = Vec::new();
    for unit in units {
        let object = format!("{unit}.o");
        let mut command = Command::new(cxx_program);
        command.args(&flags);
        command.arg("-c").arg(unit).arg("-o").arg(&object);
        command.stdout(Stdio::null()).stderr(Stdio::piped());
        match command.spawn() {
            Ok(child) => compiles.push((command, child)),
            Err(error) => no_compiler(&cxx_setting, &error),
        }
        objects.push(object);
    }
    for (command, child) in compiles {
        report(&command, child.wait_with_output());
    }

    let library = format!("{out}/liblorewrit_core.a");
    let _ = fs::remove_file(&library);
    let ar = match setting("AR") {
        Some((_, value)) => value,
        None => "ar".to_string(),
    };
    let mut ar_words = ar.split_whitespace();
    let mut archive = Command::new(ar_words.next().unwrap_or("ar"));
    archive.args(ar_words).arg("crs").arg(&library).args(&objects);
    let output = archive.output();
    report(&archive, output);

    println!("cargo:rustc-link-search=native={out}");
    println!("cargo:rustc-link-lib=static=lorewrit_core");
    let stdlib = match setting("CXXSTDLIB") {
        Some((_, value)) => value,
        None => {
            let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
            let libcxx = matches!(os.as_str(), "macos" | "ios" | "freebsd" | "openbsd" | "android");
            (if libcxx { "c++" } else { "stdc++" }).to_string()
        }
    };
    println!("cargo:rustc-link-lib={stdlib}");
}

/// The compiler could not be started: says what was tried and how to fix
/// it, without a panic's noise, and fails the build.
#[cfg(unix)]
fn no_compiler(cxx_setting: &Option<(String, String)>, error: &std::io::Error) -> ! {
    let tried = match cxx_setting {
        Some((key, value)) => format!("{key}={value}"),
        None => "c++ (CXX is not set)".to_string(),
    };
    eprintln!(
        "lorewrit compiles its C++17 core when the crate is built, but no C++ compiler could be \
         run.\n  tried: {tried}: {error}\n  fix: install g++ or clang++ (on Debian: apt-get \
         install g++), or set CXX to a C++17 compiler."
    );
    std::process::exit(1);
}

/// Checks a tool's run, passing its diagnostics on as cargo warnings.
#[cfg(unix)]
fn report(command: &std::process::Command, output: std::io::Result<std::process::Output>) {
    let output = match output {
        Ok(output) => output,
        Err(error) => panic!("cannot run {:?}: {error}", command.get_program()),
    };
    for line in String::from_utf8_lossy(&output.stderr).lines() {
        println!("cargo:warning={line}");
    }
    if !output.status.success() {
        panic!("{command:?} failed with {}", output.status);
    }
}

#[cfg(not(unix))]
fn compile(description: &Description, units: &[String], _out: &str) {
    let mut build = cc::Build::new();
    build.cpp(true).std(&description.standard).warnings(true).extra_warnings(true);
    for dir in &description.includes {
        build.include(dir);
    }
    for unit in units {
        build.file(unit);
    }
    build.compile("lorewrit_core");
}
