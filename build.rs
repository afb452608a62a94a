//! Compiles the C++ core into a static library linked into the proc macro.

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

    let mut build = cc::Build::new();
    build
        .cpp(true)
        .std("c++17")
        .include("core/include")
        .include("core/src")
        .warnings(true)
        .extra_warnings(true)
        .flag_if_supported("-fvisibility=hidden")
        .files(&files);
    build.compile("lorewrit_core");

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=core/include");
    println!("cargo:rerun-if-changed=core/src");
    for file in &files {
        println!("cargo:rerun-if-changed={}", file.display());
    }
}
