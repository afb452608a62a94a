//! Edition 2024.
#![deny(warnings, rust_2018_idioms)]

use lorewrit::Display;

include!("../../shared.rs");

/// {phase} of {total}
#[derive(Display)]
pub struct Progress {
    pub phase: u32,
    pub total: u32,
}

/// Returns a value whose display borrows `label`; 2024 captures it in the
/// opaque type without `+ '_`.
pub fn labeled(label: &str, value: u32) -> impl core::fmt::Display {
    Labeled { label, value }
}

#[test]
fn imported_derive() {
    assert_eq!(Progress { phase: 2, total: 5 }.to_string(), "2 of 5");
    assert_eq!(labeled("done", 1).to_string(), "done:     1");
}
