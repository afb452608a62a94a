//! Builds only if the package carries the Rust layer, the C++ core with its
//! header, and the documentation the crate includes.

use lorewrit::Display;

/// {0}: expected {1}
#[derive(Display)]
struct Expected(&'static str, &'static str);

#[derive(Display)]
enum Outcome<T> {
    /// ok: {0}
    Done(T),
    /// failed after {tries} tries
    Failed { tries: u8 },
}

fn main() {
    let lines = [
        Expected("1:4", "`=`").to_string(),
        Outcome::Done(42).to_string(),
        Outcome::<u8>::Failed { tries: 3 }.to_string(),
    ];
    assert_eq!(lines, ["1:4: expected `=`", "ok: 42", "failed after 3 tries"]);
    for line in lines {
        println!("{line}");
    }
}
