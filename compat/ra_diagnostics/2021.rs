//! Edition 2021: the derive's errors, each at its item.

extern crate lorewrit;

mod errors;
