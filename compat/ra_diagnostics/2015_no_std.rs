//! Edition 2015, `#![no_std]`: the derive's errors, each at its item.
#![no_std]

extern crate lorewrit;

mod errors;
