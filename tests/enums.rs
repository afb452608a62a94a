//! Enums: one arm per variant, each with its own doc comment, optionally
//! prefixed with the enum's own text.

use std::fmt::{Debug, Display};

fn check(cases: &[(&dyn Display, &str)]) {
    for (index, (value, expected)) in cases.iter().enumerate() {
        assert_eq!(value.to_string(), *expected, "case {index}");
    }
}

/// Errors of the config loader; not read without the prefix flag.
#[derive(lorewrit::Display, Debug, Clone, PartialEq)]
#[allow(dead_code)]
enum LoadError<'a, T> {
    /// file `{0}` not found
    NotFound(&'a str),
    /// line {line}: expected {expected}, found {found}
    Mismatch { line: usize, expected: T, found: T },
    /// permission denied
    Denied,
    /// nothing in braces
    EmptyBraces {},
    /// nothing in parens
    EmptyParens(),
    /// {2}/{1}/{0}
    Three(u8, u8, u8),
    /// the fields are still bound
    Ignored { code: i32, reason: &'a str },
    #[lorewrit("overridden {0}")]
    Overridden(T),
}

#[test]
fn every_variant_has_its_text() {
    let cases: [(LoadError<char>, &str); 8] = [
        (LoadError::NotFound("app.toml"), "file `app.toml` not found"),
        (LoadError::Mismatch { line: 3, expected: '=', found: ':' }, "line 3: expected =, found :"),
        (LoadError::Denied, "permission denied"),
        (LoadError::EmptyBraces {}, "nothing in braces"),
        (LoadError::EmptyParens(), "nothing in parens"),
        (LoadError::Three(1, 2, 3), "3/2/1"),
        (LoadError::Ignored { code: 1, reason: "r" }, "the fields are still bound"),
        (LoadError::Overridden('x'), "overridden x"),
    ];
    for (value, expected) in cases {
        assert_eq!(value.to_string(), expected, "{value:?}");
    }
    // The derives alongside still work on the same type.
    let err: LoadError<u8> = LoadError::Denied;
    assert_eq!(err.clone(), err);
}

/// Status codes.
#[derive(lorewrit::Display, Debug, Clone, Copy, PartialEq, Eq)]
#[repr(u16)]
enum Status {
    /// ok
    Ok = 200,
    /// not found
    NotFound = 404,
    /// next after not found
    Gone,
}

/// Tagged packets.
#[derive(lorewrit::Display)]
#[repr(u8)]
#[allow(dead_code)]
enum Packet {
    /// ping {0}
    Ping(u32) = 1,
    /// pong
    Pong = 7,
}

/// only variant
#[derive(lorewrit::Display)]
enum Single {
    /// the only one
    Only,
}

#[test]
fn discriminants_and_single_variant() {
    check(&[
        (&Status::Ok, "ok"),
        (&Status::NotFound, "not found"),
        (&Status::Gone, "next after not found"),
        (&Packet::Ping(9), "ping 9"),
        (&Packet::Pong, "pong"),
        (&Single::Only, "the only one"),
    ]);
    assert_eq!(Status::Gone as u16, 405);
}

/// io failure
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
enum Io {
    /// disk full
    DiskFull,
    /// missing {path}
    Missing { path: String },
    #[lorewrit("override after the prefix")]
    Overridden,
}

// The enum's placeholders are bound by each arm's own pattern.
/// request {0} failed
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
enum Request {
    /// timed out after {1} ms
    Timeout(u32, u64),
    /// refused
    Refused(u32),
}

// Under the flag on the enum, both the enum and its variants may carry
// several doc lines; only the first of each is used.
/// storage
/// more about storage
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
#[ignore_extra_doc_attributes]
enum Storage {
    /// read-only
    /// more about read-only
    ReadOnly,
}

#[derive(lorewrit::Display)]
#[lorewrit("  overridden enum  ")]
#[prefix_enum_doc_attributes]
enum OverriddenPrefix {
    /// variant
    Variant,
}

// Flags on a variant are never read: no prefix here.
/// enum text
#[derive(lorewrit::Display)]
enum FlagOnVariant {
    /// variant text
    #[prefix_enum_doc_attributes]
    Variant,
}

#[test]
fn prefix_enum_doc_attributes() {
    check(&[
        (&Io::DiskFull, "io failure: disk full"),
        (&Io::Missing { path: "/etc".into() }, "io failure: missing /etc"),
        (&Io::Overridden, "io failure: override after the prefix"),
        (&Request::Timeout(42, 300), "request 42 failed: timed out after 300 ms"),
        (&Request::Refused(7), "request 7 failed: refused"),
        (&Storage::ReadOnly, "storage: read-only"),
        (&OverriddenPrefix::Variant, "  overridden enum  : variant"),
        (&FlagOnVariant::Variant, "variant text"),
    ]);
}

/// Never printed.
#[derive(lorewrit::Display)]
enum Never {}

// Neither the missing enum doc nor its several lines matter without variants.
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
enum NeverPrefixed {}

/// one
/// two
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
enum NeverMultiLine {}

// Compiles only if each empty enum got its impl.
fn assert_display<T: Display>() {}

#[test]
fn empty_enums_implement_display() {
    assert_display::<Never>();
    assert_display::<NeverPrefixed>();
    assert_display::<NeverMultiLine>();
}

fn debug_and_display<T: Debug + Display>(value: T) -> String {
    format!("{value} / {value:?}")
}

#[test]
fn generic_enum_in_generic_code() {
    let err: LoadError<'_, i64> = LoadError::Mismatch { line: 1, expected: -1, found: 2 };
    assert_eq!(
        debug_and_display(err),
        "line 1: expected -1, found 2 / Mismatch { line: 1, expected: -1, found: 2 }"
    );
}
