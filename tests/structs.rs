//! Struct shapes, doc-comment sources and line processing, checked through
//! the `Display` impls the derive generates.

use std::fmt::{self, Display};

fn check(cases: &[(&dyn Display, &str)]) {
    for (index, (value, expected)) in cases.iter().enumerate() {
        assert_eq!(value.to_string(), *expected, "case {index}");
    }
}

/// a unit struct
#[derive(lorewrit::Display)]
struct Unit;

/// empty braces
#[derive(lorewrit::Display)]
struct EmptyNamed {}

/// empty parens
#[derive(lorewrit::Display)]
struct EmptyTuple();

/// point at {x}, {y}
#[derive(lorewrit::Display)]
struct Point {
    x: i32,
    y: i32,
}

/// pair {0} and {1}
#[derive(lorewrit::Display)]
struct Pair(u8, &'static str);

/// the last of eleven is {10}
#[derive(lorewrit::Display)]
struct Eleven(u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8);

/// fields that the text leaves out are still bound
#[derive(lorewrit::Display)]
struct Unused {
    #[allow(dead_code)]
    a: u8,
    #[allow(dead_code)]
    b: u8,
}

/// a keyword-named field
#[derive(lorewrit::Display)]
struct Keyword {
    #[allow(dead_code)]
    r#type: u8,
}

#[test]
fn shapes() {
    check(&[
        (&Unit, "a unit struct"),
        (&EmptyNamed {}, "empty braces"),
        (&EmptyTuple(), "empty parens"),
        (&Point { x: 3, y: -4 }, "point at 3, -4"),
        (&Pair(7, "seven"), "pair 7 and seven"),
        (&Eleven(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), "the last of eleven is 10"),
        (&Unused { a: 1, b: 2 }, "fields that the text leaves out are still bound"),
        (&Keyword { r#type: 1 }, "a keyword-named field"),
    ]);
}

// Without a doc comment or override the derive adds no impl, so writing one
// by hand must not conflict with anything.
#[derive(lorewrit::Display)]
struct Undocumented;

#[derive(lorewrit::Display)]
#[ignore_extra_doc_attributes]
#[prefix_enum_doc_attributes]
struct OnlyFlags;

impl Display for Undocumented {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("by hand")
    }
}

impl Display for OnlyFlags {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("flags only, by hand")
    }
}

#[test]
fn undocumented_structs_get_no_impl() {
    check(&[(&Undocumented, "by hand"), (&OnlyFlags, "flags only, by hand")]);
}

/**
 * Block comment
 * with leading stars
 */
#[derive(lorewrit::Display)]
struct Block;

/**
 * first line
 *
 * second {x}
 */
#[derive(lorewrit::Display)]
struct BlockWithGap {
    x: u8,
}

/** on one line */
#[derive(lorewrit::Display)]
struct BlockOneLine;

/// **Note** all lines
#[derive(lorewrit::Display)]
struct LeadingStars;

#[derive(lorewrit::Display)]
#[doc = "  \t **bold** then trailing space \t "]
struct PaddedStars;

///  * * nested
#[derive(lorewrit::Display)]
struct StarsThenSpace;

// Deliberately empty: the text is empty, not missing.
#[allow(clippy::empty_docs)]
///
#[derive(lorewrit::Display)]
struct EmptyComment;

#[allow(clippy::empty_docs)]
#[derive(lorewrit::Display)]
#[doc = "   \n"]
struct OnlyWhitespace;

#[derive(lorewrit::Display)]
#[doc = "first\r\nsecond\r\n"]
struct CrLf;

#[derive(lorewrit::Display)]
#[doc = "lone\rreturn"]
struct LoneReturn;

#[derive(lorewrit::Display)]
#[doc = "\u{3000}\u{a0}wide space trimmed\u{2003}\t"]
struct UnicodeSpace;

#[derive(lorewrit::Display)]
#[doc = "  keep   inner   spacing  "]
struct InnerSpace;

#[derive(lorewrit::Display)]
#[doc = "quote \" and backslash \\ and tab\tinside"]
struct Escapes;

#[derive(lorewrit::Display)]
#[doc = r#"raw "doc" value"#]
struct RawDoc;

#[test]
fn line_processing() {
    check(&[
        (&Block, "Block comment\nwith leading stars"),
        (&BlockWithGap { x: 9 }, "first line\n\nsecond 9"),
        (&BlockOneLine, "on one line"),
        (&LeadingStars, "Note** all lines"),
        (&PaddedStars, "bold** then trailing space"),
        (&StarsThenSpace, "* nested"),
        (&EmptyComment, ""),
        (&OnlyWhitespace, ""),
        (&CrLf, "first\nsecond"),
        (&LoneReturn, "lone\rreturn"),
        (&UnicodeSpace, "wide space trimmed"),
        (&InnerSpace, "keep   inner   spacing"),
        (&Escapes, "quote \" and backslash \\ and tab\tinside"),
        (&RawDoc, "raw \"doc\" value"),
    ]);
}

/// only this line
/// is not
/// shown
#[derive(lorewrit::Display)]
#[ignore_extra_doc_attributes]
struct FirstLineOnly;

/// flag written after the comments
/// still counts
#[derive(lorewrit::Display)]
#[ignore_extra_doc_attributes = false]
struct FlagWithValue;

/// flag with arguments
/// still counts
#[derive(lorewrit::Display)]
#[ignore_extra_doc_attributes(no)]
struct FlagWithArgs;

/// the comment comes first
#[doc(hidden)]
#[derive(lorewrit::Display)]
#[ignore_extra_doc_attributes]
struct CommentThenHidden;

#[test]
fn ignore_extra_doc_attributes_uses_the_first_line() {
    check(&[
        (&FirstLineOnly, "only this line"),
        (&FlagWithValue, "flag written after the comments"),
        (&FlagWithArgs, "flag with arguments"),
        (&CommentThenHidden, "the comment comes first"),
    ]);
}

/// the doc comment loses
/// even over several lines
#[derive(lorewrit::Display)]
#[lorewrit("the override wins")]
struct OverrideBeatsDocs;

#[derive(lorewrit::Display)]
#[lorewrit("  * untrimmed\n  ")]
struct OverrideUntrimmed;

#[derive(lorewrit::Display)]
#[lorewrit(r#"raw "override" {0}"#)]
struct OverrideRaw(u8);

#[derive(lorewrit::Display)]
#[lorewrit("plain \"override\" {0}")]
struct OverridePlain(u8);

#[derive(lorewrit::Display)]
#[lorewrit["square {0}"]]
struct OverrideBrackets(u8);

#[derive(lorewrit::Display)]
#[lorewrit{"curly {0}"}]
struct OverrideBraces(u8);

// Only the first override is read; the malformed second one never is.
#[derive(lorewrit::Display)]
#[lorewrit("first override")]
#[lorewrit(1)]
struct TwoOverrides;

// Beside an override, doc attributes are neither counted nor examined.
/// a doc line
#[derive(lorewrit::Display)]
#[doc(hidden)]
#[lorewrit("override beside doc(hidden)")]
struct OverrideBesideHidden;

#[test]
fn override_attribute() {
    check(&[
        (&OverrideBeatsDocs, "the override wins"),
        (&OverrideUntrimmed, "  * untrimmed\n  "),
        (&OverrideRaw(1), "raw \"override\" 1"),
        (&OverridePlain(1), "plain \"override\" 1"),
        (&OverrideBrackets(2), "square 2"),
        (&OverrideBraces(3), "curly 3"),
        (&TwoOverrides, "first override"),
        (&OverrideBesideHidden, "override beside doc(hidden)"),
    ]);
}

macro_rules! doc_from_expr {
    ($d:expr, $name:ident) => {
        #[derive(lorewrit::Display)]
        #[doc = $d]
        struct $name;
    };
}

// The placeholder resolves where the literal was written, so the field's
// name comes from the same place.
macro_rules! doc_from_literal {
    ($d:literal, $name:ident, $field:ident) => {
        #[derive(lorewrit::Display)]
        #[doc = $d]
        struct $name {
            $field: u8,
        }
    };
}

macro_rules! doc_and_override {
    ($d:literal, $o:literal) => {
        #[derive(lorewrit::Display)]
        #[doc = $d]
        #[lorewrit($o)]
        struct FragmentOverride;
    };
}

doc_from_expr!("  from an expr fragment  ", FromExpr);
doc_from_literal!(" * from a literal fragment: {field}", FromLiteral, field);
doc_and_override!("ignored", "override from a fragment");

#[test]
fn doc_from_macro_fragments() {
    check(&[
        (&FromExpr, "from an expr fragment"),
        (&FromLiteral { field: 5 }, "from a literal fragment: 5"),
        (&FragmentOverride, "override from a fragment"),
    ]);
}
