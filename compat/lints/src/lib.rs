//! Every kind of item the derive accepts, under the strictest lints a library
//! is likely to use. The crate must build without a single warning, and
//! clippy's pedantic group must find nothing in the generated code.
#![deny(warnings)]
#![deny(missing_docs, unused_qualifications, unreachable_pub, trivial_casts)]
#![forbid(unsafe_code)]

use std::fmt;
use lorewrit::Display;

/// the unit struct
#[derive(Display)]
pub struct Unit;

/// tuple with {0} and {1}
#[derive(Display)]
pub struct Pair(pub u8, pub &'static str);

/// named {left} and {right:>4}
#[derive(Display, Debug)]
pub struct Named {
    /// The left side; field docs are not display text.
    pub left: u8,
    /// The right side.
    pub right: u16,
}

/// empty braces
#[derive(Display)]
pub struct EmptyBraces {}

/// empty parentheses
#[derive(Display)]
pub struct EmptyParens();

/// value {0} is out of range
#[derive(Display)]
pub struct Generic<T>(pub T);

/// bounded {0}
#[derive(Display)]
pub struct Bounded<T: fmt::Debug + fmt::Display>(pub T);

/// where {0}
#[derive(Display)]
pub struct WhereBound<'a, T>(pub &'a T)
where
    T: 'a;

/// unsized {0}
#[derive(Display)]
pub struct Unsized<'a, T: ?Sized + fmt::Display>(pub &'a T);

/// {inner} of {N}
#[derive(Display)]
pub struct ConstGeneric<T, const N: usize> {
    /// The wrapped value.
    pub inner: T,
}

/// defaulted {0}
#[derive(Display)]
pub struct Defaulted<T = u8>(pub T);

/**
 * A block comment: {0}
 *
 * spanning lines
 */
#[derive(Display)]
pub struct Block(pub i32);

/// A type with longer documentation.
///
/// Only the first line is displayed.
#[derive(Display)]
#[ignore_extra_doc_attributes]
pub struct Documented;

/// The docs say one thing,
/// the display another.
#[derive(Display)]
#[lorewrit("overridden {0:?}")]
pub struct Overridden(pub &'static str);

#[doc = "explicit doc attribute {{braces}}"]
#[derive(Display)]
pub struct ExplicitDoc;

/// Raw override.
#[derive(Display)]
#[lorewrit(r#"raw "{0}""#)]
pub struct RawOverride(pub char);

/// Every shape of variant.
#[derive(Display, Debug)]
pub enum Shapes<'a, T> {
    /// unit
    Unit,
    /// tuple {0} {1:?}
    Tuple(T, &'a str),
    /// named {name}
    Named {
        /// A field.
        name: &'a str,
        /// A field the text leaves out.
        unused: u8,
    },
    /// empty tuple
    EmptyTuple(),
    /// empty named
    EmptyNamed {},
}

/// Bounds only in the where clause.
#[derive(Display)]
pub enum WhereEnum<A, B>
where
    A: Copy + fmt::Debug,
    B: 'static,
{
    /// left {0:?}
    Left(A),
    /// right {0}
    Right(B),
}

/// A field named with a keyword is bound, though no placeholder can name it.
#[derive(Display)]
pub struct RawField {
    /// The kind.
    pub r#type: u8,
}

/// Not public.
#[derive(Display)]
pub(crate) struct CrateVisible;

/// Discriminants are not part of the patterns.
#[derive(Display, Clone, Copy)]
#[repr(u8)]
pub enum Code {
    /// one
    One = 1,
    /// two
    Two = 2,
}

/// The same text twice.
#[derive(Display)]
pub enum SameText {
    /// same
    First,
    /// same
    Second,
}

/// The prefix comes from the override.
#[derive(Display)]
#[prefix_enum_doc_attributes]
#[lorewrit("prefix")]
pub enum Prefixed {
    /// first {0}
    First(u8),
    /// second
    Second,
}

/// No variants: never displayed.
#[derive(Display)]
pub enum Never {}

/// Declares a documented struct; the doc text and the fields come from the
/// caller, so placeholders and field names share their hygiene.
macro_rules! documented {
    ($doc:expr, $name:ident { $($field:ident: $ty:ty),* }) => {
        #[doc = $doc]
        #[derive(Display)]
        pub struct $name {
            $(
                /// A field declared by the caller.
                pub $field: $ty,
            )*
        }
    };
}

documented!("from a macro: {count}", FromMacro { count: u32 });

// An undocumented private struct gets no implementation and no warning.
#[derive(Display)]
struct Plain;

/// Uses the private items so that they are not dead code.
#[must_use]
pub fn private_sizes() -> usize {
    let (Plain, CrateVisible) = (Plain, CrateVisible);
    size_of::<Plain>() + CrateVisible.to_string().len()
}

/// The id the header must carry.
pub const EXPECTED_ID: u16 = 0x2a;

// Placeholders and code-like words in display text trip clippy's pedantic
// doc_markdown; the documented remedies must silence it.

/// id {EXPECTED_ID:#06x} expected, found {found:#06x}
#[derive(Display)]
#[allow(clippy::doc_markdown)]
pub struct WrongId {
    /// The id in the header.
    pub found: u16,
}

/// Settings that cannot be used.
#[derive(Display)]
#[allow(clippy::doc_markdown)]
pub enum BadSetting {
    /// max_workers must be positive, found {max_workers}
    Workers {
        /// The configured count.
        max_workers: i32,
    },
    /// expected a ConfigFile at {0}
    NotAFile(&'static str),
}

/// A header whose id differs from [`EXPECTED_ID`].
#[derive(Display)]
#[lorewrit("id {EXPECTED_ID:#06x} expected, found {found:#06x}")]
pub struct WrongIdOverride {
    /// The id in the header.
    pub found: u16,
}
