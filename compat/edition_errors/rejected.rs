// Items the derive rejects, built by a crate of each edition. The compiler
// must give the derive's own message for each, where the derive puts it: a
// `// error: MESSAGE` line expects that error on the line below it, and the
// check fails on any error not expected here. Under edition 2015 a path in
// the generated error could fail to resolve and hide the message.

#[macro_use]
extern crate lorewrit;

// error: Unions are not supported
/// a documented union
#[derive(Display)]
pub union Documented {
    pub a: u8,
    pub b: u16,
}

#[derive(lorewrit::Display)]
// error: Unions are not supported
pub union ByPath {
    pub a: u8,
}

#[derive(Display)]
pub enum OneUndocumented {
    /// documented
    First,
    // error: missing doc comment
    Second(u8),
}

#[derive(lorewrit::Display)]
// error: Missing doc comments
pub enum NothingDocumented {
    First,
    Second { a: u8 },
}

// A nested module names the derive from the crate root.
pub mod nested {
    #[derive(::lorewrit::Display)]
    pub enum Undocumented {
        /// documented
        First,
        // error: missing doc comment
        Second,
    }
}

// The undocumented variant comes from the macro's own text, so the error
// points into the macro.
macro_rules! error_enum {
    ($name:ident) => {
        #[derive(Display)]
        pub enum $name {
            /// documented
            Documented,
            // error: missing doc comment
            Undocumented(u8),
        }
    };
}
error_enum!(FromMacro);

fn main() {}
