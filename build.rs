//! Compiles the C++ core into a static library linked into the proc macro.
//!
//! The sources are compiled as one translation unit: the standard headers
//! and templates they share are then parsed and instantiated once, which
//! more than halves the compile on every user's critical path.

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

    let mut build = cc::Build::new();
    build
        .cpp(true)
        .std("c++17")
        .include("core/include")
        .include("core/src")
        .warnings(true)
        .extra_warnings(true)
        .flag_if_supported("-fvisibility=hidden")
        .file(&unity_file);
    build.compile("lorewrit_core");

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=core/include");
    println!("cargo:rerun-if-changed=core/src");
    for file in &files {
        println!("cargo:rerun-if-changed={}", file.display());
    }
}
