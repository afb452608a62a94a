//! Placeholders resolve where their fields were bound, not where the text
//! was written: items and texts that a `macro_rules!` macro puts together.

use std::fmt::Display;

fn check(cases: &[(&dyn Display, &str)]) {
    for (index, (value, expected)) in cases.iter().enumerate() {
        assert_eq!(value.to_string(), *expected, "case {index}");
    }
}

// The text comes from the caller, the item from the macro.
macro_rules! error_type {
    ($name:ident, $doc:literal) => {
        #[doc = $doc]
        #[derive(lorewrit::Display)]
        pub struct $name(pub u32);
    };
}
error_type!(Overflow, "value {0} too large");

macro_rules! named_error {
    ($name:ident, $doc:literal) => {
        #[doc = $doc]
        #[derive(lorewrit::Display)]
        pub struct $name {
            pub code: u32,
        }
    };
}
named_error!(Code, "code {code}");

// The text comes from the macro, the field's name from the caller.
macro_rules! with_field {
    ($name:ident, $field:ident) => {
        /// has {value}
        #[derive(lorewrit::Display)]
        pub struct $name {
            pub $field: u32,
        }
    };
}
with_field!(Has, value);

// The override, too.
macro_rules! overridden {
    ($name:ident, $text:literal) => {
        #[derive(lorewrit::Display)]
        #[lorewrit($text)]
        pub struct $name(pub &'static str, pub u8);
    };
}
overridden!(Pair, "{1}: {0:?}");

#[test]
fn macro_written_items_find_their_fields() {
    check(&[
        (&Overflow(300), "value 300 too large"),
        (&Code { code: 7 }, "code 7"),
        (&Has { value: 3 }, "has 3"),
        (&Pair("x", 2), "2: \"x\""),
    ]);
}

// A name that is no field still resolves where the text was written.
const LIMIT: u32 = 64;
error_type!(TooMany, "{0} of at most {LIMIT}");

#[test]
fn other_names_resolve_at_the_text() {
    check(&[(&TooMany(65), "65 of at most 64")]);
}

macro_rules! error_enum {
    (
        $(#[$meta:meta])*
        $name:ident {
            $($variant:ident $( ( $($ty:ty),* ) )? $( { $($field:ident: $fty:ty),* } )? = $doc:literal,)*
        }
    ) => {
        #[derive(lorewrit::Display)]
        $(#[$meta])*
        pub enum $name {
            $(
                #[doc = $doc]
                $variant $( ( $($ty),* ) )? $( { $($field: $fty),* } )?,
            )*
        }
    };
}
error_enum! {
    LoadError {
        Missing { path: &'static str } = "missing {path}",
        Line(usize, &'static str) = "line {0}: {1}",
        Empty = "empty",
    }
}
error_enum! {
    /// request {id}
    #[prefix_enum_doc_attributes]
    RequestError {
        Timeout { id: u32, secs: u64 } = "timed out after {secs} s",
        Status { id: u32, status: u16 } = "status {status}",
    }
}

#[test]
fn macro_written_enums_find_their_fields() {
    check(&[
        (&LoadError::Missing { path: "a.toml" }, "missing a.toml"),
        (&LoadError::Line(3, "no `=`"), "line 3: no `=`"),
        (&LoadError::Empty, "empty"),
        (&RequestError::Timeout { id: 7, secs: 30 }, "request 7: timed out after 30 s"),
        (&RequestError::Status { id: 8, status: 503 }, "request 8: status 503"),
    ]);
}

// A field named like the generated formatter parameter.
/// unknown formatter {name}
#[derive(lorewrit::Display)]
#[allow(dead_code)]
struct UnknownFormatter {
    name: String,
    formatter: String,
}

/// {formatter} formats
#[derive(lorewrit::Display)]
struct ShowsFormatter {
    formatter: &'static str,
}

/// kinds
#[derive(lorewrit::Display)]
#[prefix_enum_doc_attributes]
#[allow(dead_code)]
enum FormatterVariant {
    /// unknown formatter {name}
    Unknown { name: &'static str, formatter: u8 },
    /// formatter {formatter}
    Named { formatter: &'static str },
    /// {0} and {1}
    Tuple(&'static str, u8),
}

#[test]
fn a_field_named_formatter_is_no_formatter() {
    check(&[
        (&UnknownFormatter { name: "yaml".into(), formatter: "x".into() }, "unknown formatter yaml"),
        (&ShowsFormatter { formatter: "json" }, "json formats"),
        (&FormatterVariant::Unknown { name: "toml", formatter: 1 }, "kinds: unknown formatter toml"),
        (&FormatterVariant::Named { formatter: "ini" }, "kinds: formatter ini"),
        (&FormatterVariant::Tuple("a", 2), "kinds: a and 2"),
    ]);
}

// `N$` names field N, as `{N}` does, wherever the placeholder stands.
/// {2} [{1:>0$}]
#[derive(lorewrit::Display)]
struct Width(usize, &'static str, usize);

/// [{0:.1$}] {2}
#[derive(lorewrit::Display)]
struct Precision(f64, usize, &'static str);

/// [{1:^0$.2$}] [{3:0$}] [{3:>00$}]
#[derive(lorewrit::Display)]
struct Both(usize, f64, usize, u8);

/// [{1:*<0$}] [{1:0$}] [{2:+.0$}]
#[derive(lorewrit::Display)]
struct FillAndSign(usize, &'static str, f32);

/// [{0:>1$}] [{0:>WIDTH$}]
#[derive(lorewrit::Display)]
struct NamedBeside(&'static str, usize);

const WIDTH: usize = 4;

macro_rules! widths {
    ($name:ident, $doc:literal) => {
        #[doc = $doc]
        #[derive(lorewrit::Display)]
        pub struct $name(pub usize, pub &'static str);
    };
}
widths!(MacroWidth, "[{1:>0$}]");

/// [{text:>width$}] [{text:.prec$}]
#[derive(lorewrit::Display)]
struct NamedCounts {
    text: &'static str,
    width: usize,
    prec: usize,
}

#[derive(lorewrit::Display)]
enum Table {
    /// |{1:<0$}|
    Cell(usize, &'static str),
    #[lorewrit("|{0:.1$}|{1}")]
    Rounded(f64, usize),
}

// A count whose argument N already is `_N` stays as written, as the
// compiler would read it without the derive.
/// {0x}: [{1:1$}]
#[derive(lorewrit::Display)]
#[allow(clippy::used_underscore_binding)]
struct Kept {
    x: &'static str,
    _0: &'static str,
    _1: usize,
}

/// [{0:1$}] {1}
#[derive(lorewrit::Display)]
struct KeptLater(&'static str, usize);

// Only `_1` is argument 1's own name: `x1` there is no reason to keep `1$`.
/// {x1} [{x1:>1$}]
#[derive(lorewrit::Display)]
#[allow(clippy::used_underscore_binding)]
struct TailLikeCount {
    x1: &'static str,
    _1: usize,
}

#[test]
fn positional_counts_name_fields() {
    check(&[
        (&Width(5, "x", 2), "2 [    x]"),
        (&Precision(1.23456, 2, "x"), "[1.23] x"),
        (&Both(6, 2.5, 1, 7), "[ 2.5  ] [     7] [000007]"),
        (&FillAndSign(4, "ab", 1.5), "[ab**] [ab  ] [+1.5000]"),
        (&NamedBeside("ab", 3), "[ ab] [  ab]"),
        (&MacroWidth(3, "a"), "[  a]"),
        (&NamedCounts { text: "abcdef", width: 8, prec: 2 }, "[  abcdef] [ab]"),
        (&Table::Cell(4, "x"), "|x   |"),
        (&Table::Rounded(1.25, 1), "|1.2|1"),
        (&Kept { x: "k", _0: "v", _1: 4 }, "k: [v   ]"),
        (&KeptLater("ab", 4), "[ab  ] 4"),
        (&TailLikeCount { x1: "ab", _1: 5 }, "ab [   ab]"),
    ]);
}
