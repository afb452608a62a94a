//! Compiles the C++ core and `describe.cpp` into one static library.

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
    // Another copy of the core can be compared instead, to try a change.
    println!("cargo:rerun-if-env-changed=LOREWRIT_CORE_DIR");
    let core = std::env::var_os("LOREWRIT_CORE_DIR")
        .map_or_else(|| PathBuf::from("../core"), PathBuf::from);
    let mut files = Vec::new();
    sources(&core.join("src"), &mut files);
    files.push(PathBuf::from("describe.cpp"));

    cc::Build::new()
        .cpp(true)
        .std("c++17")
        .include(core.join("include"))
        .include(core.join("src"))
        .warnings(true)
        .extra_warnings(true)
        // Checked container access: an index the core gets wrong fails
        // loudly here instead of reading garbage.
        .define("_GLIBCXX_ASSERTIONS", None)
        .files(&files)
        .compile("lorewrit_core_difftest");

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=describe.cpp");
    println!("cargo:rerun-if-changed={}", core.join("include").display());
    println!("cargo:rerun-if-changed={}", core.join("src").display());
    for file in &files {
        println!("cargo:rerun-if-changed={}", file.display());
    }
}
