//! Edition 2024 without the implicit prelude: the derive's errors, each at its item.
#![no_implicit_prelude]

extern crate lorewrit;

mod errors;
