// Placeholders that name no field, each reported at its text. These are
// name resolution errors, which the compiler does not get to after the
// errors in rejected.rs, so they build on their own. The `// error:` lines
// are read as in rejected.rs.

#[macro_use]
extern crate lorewrit;

// error: cannot find value `missing` in this scope
/// value {missing}
#[derive(Display)]
pub struct UnknownPlaceholder {
    pub present: u8,
}

pub mod nested {
    // error: cannot find value `_1` in this scope
    /// second field {1}
    #[derive(::lorewrit::Display)]
    pub struct TupleIndex(pub u8);
}

// The text comes from the macro's body.
macro_rules! has_value {
    ($name:ident) => {
        // error: cannot find value `value` in this scope
        /// has {value}
        #[derive(lorewrit::Display)]
        pub struct $name {
            pub other: u8,
        }
    };
}
has_value!(FromMacro);

fn main() {}
