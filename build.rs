//! Compiles the C++ core into a static library linked into the proc macro.
//!
//! `core/src/sources.txt` says what the core is: its language standard,
//! warnings, include directories and sources.
//!
//! On Unix hosts `core/src/build.sh` does the work: it calls the C++
//! compiler directly, honouring the same `CXX`, `CXXFLAGS`, `AR` and
//! `CXXSTDLIB` variables as the cc crate, and compiles the sources as unity
//! units side by side, one per job cargo grants. This script is compiled on
//! every user's critical path before any of that can start, so on Unix it
//! only starts the shell: that compiles in about half the time of doing the
//! work here. Building the cc crate would cost more than the core itself.
//! Elsewhere (MSVC and other toolchains) the cc crate does the work.

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    compile();
}

#[cfg(unix)]
fn compile() {
    match std::process::Command::new("sh").arg("core/src/build.sh").status() {
        Ok(status) if status.success() => {}
        // The script has said what went wrong.
        Ok(_) => std::process::exit(1),
        Err(error) => {
            eprintln!("lorewrit: cannot run sh to compile its C++17 core: {error}");
            std::process::exit(1);
        }
    }
}

#[cfg(not(unix))]
fn compile() {
    // Absolute, so that the unit in OUT_DIR finds the sources.
    let manifest = std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR");
    let core = format!("{}/core", manifest.replace('\\', "/"));
    let text = std::fs::read_to_string(format!("{core}/src/sources.txt")).expect("sources.txt");
    let mut build = cc::Build::new();
    build.cpp(true).warnings(true).extra_warnings(true);
    let mut unit = String::new();
    for line in text.lines() {
        let Some((key, values)) = line.split_once(':') else { continue };
        for value in values.split_whitespace() {
            match key {
                "standard" => {
                    build.std(value);
                }
                "includes" => {
                    build.include(format!("{core}/{value}"));
                }
                "sources" => unit += &format!("#include \"{core}/{value}\"\n"),
                _ => {}
            }
        }
    }
    let out = std::env::var("OUT_DIR").expect("OUT_DIR");
    let path = format!("{out}/lorewrit_core.cpp");
    std::fs::write(&path, unit).expect("write the unity source");
    build.file(path).compile("lorewrit_core");
    println!("cargo:rerun-if-changed=core/include");
    println!("cargo:rerun-if-changed=core/src");
}
