//! Compiles the C++ core into a static library linked into the proc macro.
//!
//! `core/src/sources.txt` says what the core is: its sources, include
//! directories, language standard and warnings. The sources are compiled as
//! one unity translation unit, or two side by side when cargo grants two
//! jobs.
//!
//! On Unix hosts the C++ compiler is called directly, honouring the same
//! `CXX`, `CXXFLAGS`, `AR` and `CXXSTDLIB` variables as the cc crate: building
//! the cc crate and its dependencies takes longer than compiling the core
//! itself, and would sit on the critical path of every clean build.
//! Elsewhere (MSVC and other toolchains) the cc crate does the work.

use std::env;
use std::fs;
use std::path::PathBuf;

/// The lines of `core/src/sources.txt`, by key.
struct Description {
    standard: String,
    warnings: Vec<String>,
    includes: Vec<String>,
    sources: Vec<String>,
}

fn describe() -> Description {
    let path = "core/src/sources.txt";
    let text = fs::read_to_string(path).unwrap_or_else(|e| panic!("cannot read {path}: {e}"));
    let mut description =
        Description { standard: String::new(), warnings: vec![], includes: vec![], sources: vec![] };
    for line in text.lines() {
        let Some((key, values)) = line.split_once(':') else { continue };
        let values: Vec<String> = values.split_whitespace().map(String::from).collect();
        match key.trim() {
            "standard" => description.standard = values.join(""),
            "warnings" => description.warnings = values,
            "includes" => description.includes = values,
            "sources" => description.sources = values,
            _ => {}
        }
    }
    description
}

fn main() {
    let description = describe();
    // Absolute, so that the units in OUT_DIR find their sources and
    // diagnostics name them in full.
    let manifest = env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR");
    let core = format!("{manifest}/core");
    // Two units compile side by side when cargo grants two jobs; each is
    // given sources of about equal size.
    let jobs: usize = env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()).unwrap_or(1);
    let parts = if cfg!(unix) { jobs.clamp(1, 2) } else { 1 };
    let mut groups: Vec<(u64, String)> = vec![(0, String::new()); parts];
    let mut sized: Vec<(u64, &String)> = description
        .sources
        .iter()
        .map(|file| (fs::metadata(format!("{core}/{file}")).map_or(0, |m| m.len()), file))
        .collect();
    sized.sort();
    for (size, file) in sized.into_iter().rev() {
        let group = groups.iter_mut().min_by_key(|group| group.0).expect("a group");
        group.0 += size;
        group.1 += &format!("#include \"{}/{file}\"\n", core.replace('\\', "/"));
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

    compile(&description, &core, &units, &out);

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=core/include");
    println!("cargo:rerun-if-changed=core/src");
}

#[cfg(unix)]
fn compile(description: &Description, core: &str, units: &[PathBuf], out: &std::path::Path) {
    use std::process::{Command, Stdio};

    let target = env::var("TARGET").unwrap_or_default();
    // Like the cc crate: the target-specific variable first, then the plain
    // one. Gives the name that was set and its value.
    let setting = |name: &str| -> Option<(String, String)> {
        let names = [
            format!("{name}_{target}"),
            format!("{name}_{}", target.replace('-', "_")),
            format!("HOST_{name}"),
            name.to_string(),
        ];
        names.into_iter().find_map(|key| {
            println!("cargo:rerun-if-env-changed={key}");
            let value = env::var(&key).ok().filter(|value| !value.trim().is_empty())?;
            Some((key, value))
        })
    };
    let words = |value: &str| value.split_whitespace().map(String::from).collect::<Vec<_>>();

    let cxx_setting = setting("CXX");
    let cxx = words(cxx_setting.as_ref().map_or("c++", |(_, value)| value));
    // Unoptimised builds (proc macros are, by default) get -Og, not -O0: at
    // -O0 every small accessor of the core stays a call.
    let opt_level = match env::var("OPT_LEVEL").as_deref() {
        Ok("1") => "-O1",
        Ok("2") => "-O2",
        Ok("3") => "-O3",
        Ok("s" | "z") => "-Os",
        _ => "-Og",
    };
    let mut flags = vec![format!("-std={}", description.standard), "-fPIC".into(), opt_level.into()];
    flags.extend(description.warnings.iter().cloned());
    for dir in &description.includes {
        flags.push(format!("-I{core}/{dir}"));
    }
    if env::var("DEBUG").as_deref() == Ok("true") {
        flags.push("-g".into());
    }
    flags.extend(setting("CXXFLAGS").map(|(_, value)| words(&value)).unwrap_or_default());

    let objects: Vec<PathBuf> = units.iter().map(|unit| unit.with_extension("o")).collect();
    let mut compiles = Vec::new();
    for (unit, object) in units.iter().zip(&objects) {
        let mut command = Command::new(&cxx[0]);
        command.args(&cxx[1..]).args(&flags).arg("-c").arg(unit).arg("-o").arg(object);
        match command.stdout(Stdio::null()).stderr(Stdio::piped()).spawn() {
            Ok(child) => compiles.push((command, child)),
            Err(error) => {
                let tried = match &cxx_setting {
                    Some((key, value)) => format!("{key}={value}"),
                    None => "c++ (CXX is not set)".to_string(),
                };
                eprintln!(
                    "lorewrit compiles its C++17 core when the crate is built, but no C++ \
                     compiler could be run."
                );
                eprintln!("  tried: {tried}: {error}");
                eprintln!(
                    "  fix: install g++ or clang++ (on Debian: apt-get install g++), or set CXX \
                     to a C++17 compiler."
                );
                std::process::exit(1);
            }
        }
    }
    for (command, child) in compiles {
        report(&command, child.wait_with_output());
    }

    let library = out.join("liblorewrit_core.a");
    let _ = fs::remove_file(&library);
    let ar = words(setting("AR").map_or("ar".to_string(), |(_, value)| value).as_str());
    let mut archive = Command::new(&ar[0]);
    archive.args(&ar[1..]).arg("crs").arg(&library).args(&objects);
    let output = archive.output();
    report(&archive, output);

    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=lorewrit_core");
    let stdlib = setting("CXXSTDLIB").map(|(_, value)| value).unwrap_or_else(|| {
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
fn compile(description: &Description, core: &str, units: &[PathBuf], _out: &std::path::Path) {
    let mut build = cc::Build::new();
    build.cpp(true).std(&description.standard).warnings(true).extra_warnings(true).files(units);
    for dir in &description.includes {
        build.include(format!("{core}/{dir}"));
    }
    build.compile("lorewrit_core");
}
