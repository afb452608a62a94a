// A placeholder that names no field is still reported at the text, when a
// macro put the item together, and for a count.
macro_rules! error_type {
    ($name:ident, $doc:literal) => {
        #[doc = $doc]
        #[derive(lorewrit::Display)]
        pub struct $name(pub u32);
    };
}
error_type!(Overflow, "value {1} too large");

macro_rules! named_error {
    ($name:ident, $doc:literal) => {
        #[doc = $doc]
        #[derive(lorewrit::Display)]
        pub struct $name {
            pub code: u32,
        }
    };
}
named_error!(Code, "code {cdoe}");

macro_rules! with_field {
    ($name:ident, $field:ident) => {
        /// has {value}
        #[derive(lorewrit::Display)]
        pub struct $name {
            pub $field: u32,
        }
    };
}
with_field!(Has, other);

/// [{1:>2$}]
#[derive(lorewrit::Display)]
struct Width(usize, u8);

fn main() {}
