//! Decides whether tests/ui.rs runs the trybuild cases. Their `.stderr` files
//! hold rustc's own wording, which changes between releases, so they hold for
//! the toolchain that rust-toolchain.toml pins and for no other. On any other
//! rustc the test is ignored, and its reason names both versions and the
//! command that runs it on the pin.

use std::env;
use std::fs;
use std::path::Path;
use std::process::Command;

fn main() {
    println!("cargo:rerun-if-changed=rust-toolchain.toml");
    println!("cargo:rerun-if-changed=build.rs");

    let file = fs::read_to_string("rust-toolchain.toml").expect("read rust-toolchain.toml");
    let pin = pinned_version(&file).expect(
        "rust-toolchain.toml names no `channel = \"X.Y.Z\"`: the cases hold one release's wording",
    );
    // Cargo gives build scripts the rustc it compiles with, as a full path
    // under rustup, so this directory's toolchain file does not answer here.
    let rustc = env::var("RUSTC").unwrap_or_else(|_| "rustc".to_owned());
    let output = Command::new(&rustc).arg("-V").output().expect("run `$RUSTC -V`");
    assert!(output.status.success(), "`{rustc} -V` failed");
    let banner = String::from_utf8(output.stdout).expect("`rustc -V` prints UTF-8");
    // `rustc 1.95.0 (59807616e 2026-04-14)`, or `rustc 1.97.0-nightly (...)`.
    let version = banner.split_whitespace().nth(1).expect("`rustc -V` prints a version");

    let call = if version == pin {
        "ui!();\n".to_owned()
    } else {
        format!(
            "ui!(\"compares rustc {pin}'s wording, and this is rustc {version}: \
             run `cargo +{pin} test -p lorewrit-diagnostics`, \
             or `cargo test` in tests/diagnostics\");\n"
        )
    };
    let out = env::var("OUT_DIR").expect("cargo sets OUT_DIR");
    fs::write(Path::new(&out).join("gate.rs"), call).expect("write gate.rs");
}

/// The `channel` of the `[toolchain]` table, when it is a release number.
fn pinned_version(file: &str) -> Option<&str> {
    let value = file.lines().find_map(|line| {
        let (key, value) = line.split_once('=')?;
        (key.trim() == "channel").then(|| value.trim().trim_matches('"'))
    })?;
    let release = value.split('.').count() == 3
        && value.split('.').all(|part| !part.is_empty() && part.bytes().all(|b| b.is_ascii_digit()));
    release.then_some(value)
}
