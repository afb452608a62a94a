//! Compiles the C++ core, `describe.cpp` and `records.cpp` into one static
//! library, from the core's own description of its sources
//! (`core/compile/sources.txt`).

use std::fs;
use std::path::PathBuf;

fn main() {
    // Another copy of the core can be compared instead, to try a change.
    println!("cargo:rerun-if-env-changed=LOREWRIT_CORE_DIR");
    let core = std::env::var_os("LOREWRIT_CORE_DIR")
        .map_or_else(|| PathBuf::from("../core"), PathBuf::from);
    let description = core.join("compile/sources.txt");
    let text = fs::read_to_string(&description)
        .unwrap_or_else(|e| panic!("cannot read {}: {e}", description.display()));
    let values = |key: &str| -> Vec<String> {
        text.lines()
            .filter_map(|line| line.split_once(':'))
            .filter(|(name, _)| name.trim() == key)
            .flat_map(|(_, values)| values.split_whitespace().map(String::from))
            .collect()
    };

    let mut build = cc::Build::new();
    build
        .cpp(true)
        .std(&values("standard").concat())
        .warnings(true)
        .extra_warnings(true)
        .file("describe.cpp")
        .file("records.cpp");
    for dir in values("includes") {
        build.include(core.join(dir));
    }
    for file in values("sources") {
        build.file(core.join(file));
    }
    build.compile("lorewrit_core_difftest");

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=describe.cpp");
    println!("cargo:rerun-if-changed=records.cpp");
    println!("cargo:rerun-if-changed={}", core.join("include").display());
    println!("cargo:rerun-if-changed={}", core.join("src").display());
}
