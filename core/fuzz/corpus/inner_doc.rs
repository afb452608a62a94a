//! inner
#![allow(x)]
/// outer
struct S;
