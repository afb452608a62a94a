//! Edition 2015: the derive's errors, each at its item.

extern crate lorewrit;

mod errors;
