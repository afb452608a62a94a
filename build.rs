//! Compiles the C++ core into a static library linked into the proc macro.
//!
//! `core/compile/sources.txt` says what the core is: its language standard,
//! warnings, include directories and sources.
//!
//! On Unix hosts `core/compile/settings.awk` finds the same `CXX`, `CXXFLAGS`,
//! `AR` and `CXXSTDLIB` settings and compiler wrapper as the cc crate, and
//! `core/compile/build.sh` calls the C++ compiler directly, compiling the sources
//! as unity units side by side, one a job cargo grants while that finishes
//! sooner, each of even compile cost by `core/compile/weights.txt`. This script is
//! compiled on every user's critical path before any of that can start, so on
//! Unix it only becomes awk: that compiles in about the time of an empty build
//! script.
//! Building the cc crate would cost more than the core itself.
//! Elsewhere (MSVC and other toolchains) the cc crate does the work.

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    compile();
}

#[cfg(unix)]
fn compile() {
    use std::mem::ManuallyDrop;
    use std::os::unix::process::CommandExt;
    // awk finds the compiler's settings and starts build.sh; exec returns
    // only if awk cannot be run. Nothing here is dropped, as the process
    // ends either way: the drop glue of `Command` and `io::Error` would be
    // most of this script's compile.
    let mut awk = ManuallyDrop::new(std::process::Command::new("awk"));
    let error = ManuallyDrop::new(awk.arg("-f").arg("core/compile/settings.awk").exec());
    eprintln!("lorewrit: cannot run awk to compile its C++17 core: {}", *error);
    std::process::exit(1);
}

#[cfg(not(unix))]
fn compile() {
    // Absolute, so that the unit in OUT_DIR finds the sources.
    let manifest = std::env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR");
    let core = format!("{}/core", manifest.replace('\\', "/"));
    let text = std::fs::read_to_string(format!("{core}/compile/sources.txt")).expect("sources.txt");
    let mut build = cc::Build::new();
    build.cpp(true).warnings(true).extra_warnings(true);
    if build.get_compiler().is_like_msvc() {
        // cc sets no exception model, without which clang-cl rejects `throw`
        // and cl.exe neither unwinds the core's std::bad_alloc through
        // destructors nor keeps structured exceptions out of `catch (...)`;
        // and cl.exe would read the UTF-8 sources in the ANSI code page.
        build.flag("/EHsc").flag("/utf-8");
    }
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
    println!("cargo:rerun-if-changed=core/compile");
}
