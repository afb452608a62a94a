//! Edition 2015: paths are relative to the crate root, `async` and `try` are
//! ordinary identifiers, and the derive may come in through `#[macro_use]`.
#![deny(warnings, rust_2018_compatibility)]

#[macro_use]
extern crate lorewrit;

include!("../../shared.rs");

// `async` and `try` are keywords from 2018 on. The migration lint is allowed
// on the user's own declaration and literal only, never on generated code.
/// {async} then {try}
#[derive(Display)]
#[allow(keyword_idents)]
pub struct Keywords {
    pub async: u8,
    pub try: u8,
}

#[test]
#[allow(keyword_idents)]
fn later_keywords_are_field_names() {
    assert_eq!(Keywords { async: 1, try: 2 }.to_string(), "1 then 2");
}
