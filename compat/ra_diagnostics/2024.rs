//! Edition 2024: the derive's errors, each at its item.

extern crate lorewrit;

mod errors;
