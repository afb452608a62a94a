//! What `cargo package` puts in the package: the crate and its core, and
//! nothing of the repository's test tooling.

use std::path::Path;
use std::process::Command;

fn listed() -> Vec<String> {
    let root = Path::new(env!("CARGO_MANIFEST_DIR")).join("..");
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let output = Command::new(cargo)
        .current_dir(&root)
        .args(["package", "-q", "--allow-dirty", "--list", "-p", "lorewrit"])
        .output()
        .expect("cargo runs");
    assert!(
        output.status.success(),
        "cargo package --list failed:\n{}",
        String::from_utf8_lossy(&output.stderr)
    );
    String::from_utf8(output.stdout)
        .expect("the list is UTF-8")
        .lines()
        .map(String::from)
        .collect()
}

#[test]
fn the_package_holds_the_core_and_no_test_tooling() {
    let files = listed();
    let missing: Vec<&str> = [
        "build.rs",
        "src/lib.rs",
        "core/include/lorewrit/abi.h",
        "core/src/lib.cpp",
        "core/src/parse/parse.cpp",
        "core/compile/build.sh",
        "core/compile/settings.awk",
        "README.md",
        "CHANGELOG.md",
        "LICENSE-MIT",
        "LICENSE-APACHE",
    ]
    .into_iter()
    .filter(|path| !files.iter().any(|file| file == path))
    .collect();
    assert!(missing.is_empty(), "missing from the package: {missing:?}");
    let tooling: Vec<&String> = files
        .iter()
        .filter(|file| {
            [
                "bench/",
                "compat/",
                "difftest/",
                "stress/",
                "tests/",
                "examples/",
                "tools/",
                "xtask/",
                ".ci/",
                "core/tests/",
                "core/fuzz/",
            ]
            .iter()
            .any(|prefix| file.starts_with(prefix))
        })
        .collect();
    assert!(
        tooling.is_empty(),
        "should not be in the package: {tooling:?}"
    );
}
