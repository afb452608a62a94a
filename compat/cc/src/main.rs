//! Derives through every part of the core: named and positional fields,
//! format specifiers, escaped braces, a type parameter's bound, an enum with
//! its own text in front, and text that is not ASCII, which the compiler must
//! read as UTF-8.

use lorewrit::Display;

/// {name} ≠ {expected:?}
#[derive(Display)]
struct Mismatch<'a> {
    name: &'a str,
    expected: &'a str,
}

/// «{0}» at {1:>4}
#[derive(Display)]
struct At<T>(T, u32);

/// {{{code}}} is not {{code}}
#[derive(Display)]
struct Braces {
    code: u8,
}

/// lookup failed
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum Lookup {
    /// no entry for `{0}`
    Missing(char),
    /// {count} entries, expected one
    Ambiguous { count: usize },
}

fn main() {
    println!("{}", Mismatch { name: "größe", expected: "10 µm" });
    println!("{}", At("x", 7));
    println!("{}", Lookup::Missing('é'));
    println!("{}", Lookup::Ambiguous { count: 2 });
    println!("{}", Braces { code: 7 });
}
