//! The README against the files it quotes.

use std::path::Path;

use xtask::diff::diff;
use xtask::markdown::{fenced_blocks, nth_block};

fn read(relative: &str) -> String {
    let path = Path::new(env!("CARGO_MANIFEST_DIR"))
        .join("..")
        .join(relative);
    std::fs::read_to_string(&path).unwrap_or_else(|error| panic!("{}: {error}", path.display()))
}

/// The README's second text block is what `cargo run --example errors`
/// prints, which the `examples` check holds to compat/expected/errors.txt.
#[test]
fn the_errors_example_prints_what_the_readme_shows() {
    let readme = read("README.md");
    let blocks = fenced_blocks(&readme);
    let shown =
        nth_block(&blocks, "text", 2).expect("the README shows the errors example's output");
    let expected = read("compat/expected/errors.txt");
    if let Some(diff) = diff(
        "compat/expected/errors.txt",
        &expected,
        "the README",
        &shown.text(),
    ) {
        panic!("the README shows other output for the errors example:\n{diff}");
    }
}
