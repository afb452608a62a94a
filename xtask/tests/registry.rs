//! The registry against what is said of it elsewhere.

use std::collections::HashSet;
use std::path::Path;

use xtask::{checks, readme};

#[test]
fn names_are_unique_and_no_name_is_also_a_group() {
    let all = checks::all();
    let mut names = HashSet::new();
    for check in &all {
        assert!(
            names.insert(check.name),
            "two checks are named {}",
            check.name
        );
    }
    for check in &all {
        assert!(
            !names.contains(check.group),
            "{} is a check's name and a group's",
            check.group
        );
    }
}

#[test]
fn the_readme_table_is_the_registry() {
    let path = Path::new(env!("CARGO_MANIFEST_DIR")).join("../README.md");
    let text = std::fs::read_to_string(path).expect("README.md is readable");
    let expected = readme::with_table(&text, &readme::table(&checks::all()))
        .expect("README.md has the checks section");
    assert!(
        text == expected,
        "README.md's table of checks is not the registry's: run `cargo xtask readme`"
    );
}
