//! Edition 2018: the derive is imported with `use`; `gen` is still an
//! ordinary identifier.
#![deny(warnings, rust_2018_idioms, rust_2021_compatibility)]

use lorewrit::Display;

include!("../../shared.rs");

/// {gen}
#[derive(Display)]
pub struct Generation {
    pub gen: u32,
}

#[test]
fn imported_derive() {
    assert_eq!(Generation { gen: 3 }.to_string(), "3");
}
