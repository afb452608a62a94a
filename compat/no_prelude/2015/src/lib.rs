//! Edition 2015 without the implicit prelude.
#![no_implicit_prelude]
#![deny(warnings)]

extern crate lorewrit;

include!("../../items.rs");
