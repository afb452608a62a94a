//! Edition 2021, checked against what edition 2024 will reject.
#![deny(warnings, rust_2018_idioms, rust_2024_compatibility)]

use lorewrit::Display;

include!("../../shared.rs");

/// {done} of {total}
#[derive(Display)]
pub struct Progress {
    pub done: u32,
    pub total: u32,
}

#[test]
fn imported_derive() {
    assert_eq!(Progress { done: 3, total: 5 }.to_string(), "3 of 5");
}
