// The derive's spanned errors, each expected where rustc reports it and
// where rust-analyzer shows it. The root of each crate here, next to this
// file, declares it as a module; the ranges are the same in each.
//
// `//@ TOOL `START` to `END`: MESSAGE` expects one error of the derive with
// MESSAGE from TOOL (rustc, or rust-analyzer), from the first START after the
// block of `//@` lines to the end of the first END from there on.
// `//@ TOOL `TEXT`: MESSAGE` expects it over the first TEXT. The check fails
// on an error of the derive that no line expects. rustc gives the whole
// range of the syntax an error is about; rust-analyzer shows an error at its
// first token.

#[derive(::lorewrit::Display)]
pub enum OneUndocumented {
    /// documented
    First,
    //@ rustc `Second` to `)`: missing doc comment
    //@ rust-analyzer `Second`: missing doc comment
    Second(u8),
}

//@ rustc `pub` to `}`: Missing doc comments
//@ rust-analyzer `pub`: Missing doc comments
#[derive(::lorewrit::Display)]
pub enum NothingDocumented {
    First,
    Second(u8),
}

//@ rustc `pub` to `}`: Unions are not supported
//@ rust-analyzer `pub`: Unions are not supported
#[derive(::lorewrit::Display)]
pub union Bare { pub a: u8 }

// A union's first token is its doc comment's.
//@ rustc `/// a documented union` to `}`: Unions are not supported
//@ rust-analyzer `/// a documented union`: Unions are not supported
/// a documented union
#[derive(::lorewrit::Display)]
pub union Documented {
    pub a: u8,
    pub b: u16,
}

//@ rustc `/// shown as {self}`: `{self}` would display the value with this same implementation, which would call itself without end: name a field, or use `{self:?}`
//@ rust-analyzer `/// shown as {self}`: `{self}` would display the value with this same implementation, which would call itself without end: name a field, or use `{self:?}`
/// shown as {self}
#[derive(::lorewrit::Display)]
pub struct SelfInDoc;

#[derive(::lorewrit::Display)]
pub enum SelfInOverride {
    //@ rustc `"padded [{self:>8}]"`: `{self}` would display the value with this same implementation, which would call itself without end: name a field, or use `{self:?}`
    //@ rust-analyzer `"padded [{self:>8}]"`: `{self}` would display the value with this same implementation, which would call itself without end: name a field, or use `{self:?}`
    #[lorewrit("padded [{self:>8}]")]
    Padded,
}

// The item parser's error: an inner attribute among the fields, which the
// compiler reports too (that error is not the derive's) and still hands over.
//@ rustc `!`: expected `[`
//@ rust-analyzer `!`: expected `[`
#[derive(::lorewrit::Display)]
pub struct InnerAttribute { #![allow(unused)] a: u8 }
