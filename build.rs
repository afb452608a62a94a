//! Compiles the C++ core into a static library linked into the proc macro.
//!
//! The sources are compiled as one translation unit: the standard headers
//! and templates they share are then parsed and instantiated once, which
//! more than halves the compile on every user's critical path.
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

    // Included relative to core/src, which is on the include path.
    let mut unity = String::new();
    for file in &files {
        let relative = file.strip_prefix("core/src").expect("a source under core/src");
        let parts: Vec<_> = relative.iter().map(|part| part.to_string_lossy()).collect();
        let _ = writeln!(unity, "#include \"{}\"", parts.join("/"));
    }
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let unity_file = out.join("lorewrit_core.cpp");
    fs::write(&unity_file, unity).expect("write the unity source");

    compile(&unity_file, &out);

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=core/include");
    println!("cargo:rerun-if-changed=core/src");
    for file in &files {
        println!("cargo:rerun-if-changed={}", file.display());
    }
}

#[cfg(unix)]
fn compile(unity_file: &Path, out: &Path) {
    use std::process::Command;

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
    let object = out.join("lorewrit_core.o");
    let mut command = Command::new(&cxx[0]);
    command
        .args(&cxx[1..])
        .args(["-std=c++17", "-fPIC", opt_level, "-Wall", "-Wextra"])
        .args(["-I", "core/include", "-I", "core/src"]);
    if env::var("DEBUG").as_deref() == Ok("true") {
        command.arg("-g");
    }
    command.args(setting("CXXFLAGS").map(words).unwrap_or_default());
    command.arg("-c").arg(unity_file).arg("-o").arg(&object);
    run(&mut command);

    let library = out.join("liblorewrit_core.a");
    let _ = fs::remove_file(&library);
    let ar = words(setting("AR").unwrap_or_else(|| "ar".to_string()));
    run(Command::new(&ar[0]).args(&ar[1..]).arg("crs").arg(&library).arg(&object));

    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=lorewrit_core");
    let stdlib = setting("CXXSTDLIB").unwrap_or_else(|| {
        let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
        let libcxx = ["macos", "ios", "freebsd", "openbsd", "android"].contains(&os.as_str());
        (if libcxx { "c++" } else { "stdc++" }).to_string()
    });
    println!("cargo:rustc-link-lib={stdlib}");
}

/// Runs a tool, passing its diagnostics on as cargo warnings.
#[cfg(unix)]
fn run(command: &mut std::process::Command) {
    let output = command
        .output()
        .unwrap_or_else(|e| panic!("cannot run {:?}: {e}", command.get_program()));
    for line in String::from_utf8_lossy(&output.stderr).lines() {
        println!("cargo:warning={line}");
    }
    assert!(output.status.success(), "{command:?} failed with {}", output.status);
}

#[cfg(not(unix))]
fn compile(unity_file: &Path, _out: &Path) {
    cc::Build::new()
        .cpp(true)
        .std("c++17")
        .include("core/include")
        .include("core/src")
        .warnings(true)
        .extra_warnings(true)
        .file(unity_file)
        .compile("lorewrit_core");
}
