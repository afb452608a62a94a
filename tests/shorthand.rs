//! Placeholders in the display text bound to fields.

use std::fmt::Display;

fn check(cases: &[(&dyn Display, &str)]) {
    for (index, (value, expected)) in cases.iter().enumerate() {
        assert_eq!(value.to_string(), *expected, "case {index}");
    }
}

/// user {name} has id {id}
#[derive(lorewrit::Display)]
struct Named {
    id: u32,
    name: &'static str,
}

/// [{name:>8}] [{id:<4}] [{id:03}]
#[derive(lorewrit::Display)]
struct Specs {
    id: u32,
    name: &'static str,
}

/// {0:?} / {1:#x} / {0}
#[derive(lorewrit::Display)]
struct TupleSpecs(&'static str, u32);

/// {x} and {x} again
#[derive(lorewrit::Display)]
struct Twice {
    x: u8,
}

/// {1} then {0}
#[derive(lorewrit::Display)]
struct Reversed(u8, u8);

/// {later} before {earlier}
#[derive(lorewrit::Display)]
struct OutOfOrder {
    earlier: u8,
    later: u8,
}

/// {_0} is the binding of the first field
#[derive(lorewrit::Display)]
struct UnderscoreName(u8);

/// {{name}} is escaped, {name} is not
#[derive(lorewrit::Display)]
struct Escaped {
    name: u8,
}

/// a }} b {x} c }}
#[derive(lorewrit::Display)]
struct ClosingBraces {
    x: u8,
}

/// {{{0}}}
#[derive(lorewrit::Display)]
struct BracedValue(u8);

/// {snake_case_1} {CamelCase}
#[derive(lorewrit::Display)]
#[allow(non_snake_case)]
struct IdentCharacters {
    snake_case_1: u8,
    CamelCase: u8,
}

/// no braces at all
#[derive(lorewrit::Display)]
#[allow(dead_code)]
struct NoBraces(u8);

// A brace written as an escape is still a brace.
#[derive(lorewrit::Display)]
#[lorewrit("\u{7b}0} and \x7b1}")]
struct EscapedBrace(u8, u8);

#[test]
fn placeholders_bind_fields() {
    check(&[
        (&Named { id: 7, name: "ann" }, "user ann has id 7"),
        (&Specs { id: 7, name: "ann" }, "[     ann] [7   ] [007]"),
        (&TupleSpecs("q", 255), "\"q\" / 0xff / q"),
        (&Twice { x: 1 }, "1 and 1 again"),
        (&Reversed(1, 2), "2 then 1"),
        (&OutOfOrder { earlier: 1, later: 2 }, "2 before 1"),
        (&UnderscoreName(5), "5 is the binding of the first field"),
        (&Escaped { name: 3 }, "{name} is escaped, 3 is not"),
        (&ClosingBraces { x: 4 }, "a } b 4 c }"),
        (&BracedValue(6), "{6}"),
        (&IdentCharacters { snake_case_1: 1, CamelCase: 2 }, "1 2"),
        (&NoBraces(0), "no braces at all"),
        (&EscapedBrace(1, 2), "1 and 2"),
    ]);
}

// When the shorthand cannot read a placeholder it leaves the whole text to
// `write!` as written, whose inline capture then finds the bound fields.
/// {é} stays as written
#[derive(lorewrit::Display)]
struct NonAsciiName {
    é: u8,
}

/// {x} and {é}: nothing is rewritten
#[derive(lorewrit::Display)]
struct GiveUpAfterRewrite {
    x: u8,
    é: u8,
}

#[test]
fn unreadable_text_reaches_write_unchanged() {
    check(&[
        (&NonAsciiName { é: 1 }, "1 stays as written"),
        (&GiveUpAfterRewrite { x: 1, é: 2 }, "1 and 2: nothing is rewritten"),
    ]);
}

// A name that binds no field is left for the compiler to capture from the
// text, as a constant in scope, say; beside a count too, which still names
// the field.
const UNIT: &str = "ms";
const LABEL: &str = "ab";

/// took {0} {UNIT}
#[derive(lorewrit::Display)]
struct Elapsed(u64);

#[derive(lorewrit::Display)]
enum Timing {
    #[lorewrit("{UNIT}: {ms}")]
    Ms { ms: u64 },
    /// [{LABEL:>0$}] {1}
    Padded(usize, u8),
}

#[test]
fn other_names_are_captured_from_the_text() {
    check(&[
        (&Elapsed(5), "took 5 ms"),
        (&Timing::Ms { ms: 3 }, "ms: 3"),
        (&Timing::Padded(5, 1), "[   ab] 1"),
    ]);
}
