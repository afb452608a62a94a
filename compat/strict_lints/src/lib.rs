//! Derived items for a build that denies every lint rustc has. Whatever
//! fires must be the fault of this file's own code, never of what the derive
//! generates; so the items are documented, `Debug` and `Copy`, and use no
//! lifetime or bound they do not need.
#![no_std]

use lorewrit::Display;

/// unit
#[derive(Display, Debug, Clone, Copy)]
pub struct Unit;

/// pair {0} and {1:?}
#[derive(Display, Debug, Clone, Copy)]
pub struct Pair(pub u8, pub char);

/// named {left} and {right:>4}
#[derive(Display, Debug, Clone, Copy)]
pub struct Named {
    /// Shown first.
    pub left: u8,
    /// Shown second.
    pub right: u16,
}

/// empty braces
#[derive(Display, Debug, Clone, Copy)]
pub struct EmptyBraces {}

/// empty parentheses
#[derive(Display, Debug, Clone, Copy)]
pub struct EmptyParens();

/// The generated implementation names the lifetime once: `impl<'a> ...
/// for Bad<'a>`.
#[derive(Display, Debug, Clone, Copy)]
pub enum Bad<'a> {
    /// name {0}
    Name(&'a str),
}

/// {0} borrowed from {1}
#[derive(Display, Debug, Clone, Copy)]
pub struct Borrowed<'a, 'b: 'a>(pub &'a str, pub &'b str);

/// wrapped {0}
#[derive(Display, Debug, Clone, Copy)]
pub struct Generic<T>(pub T);

/// {inner} where bounded
#[derive(Display, Debug, Clone, Copy)]
pub struct WhereBound<'a, T>
where
    T: ?Sized + core::fmt::Display,
{
    /// The borrowed value.
    pub inner: &'a T,
}

/// {values:?} of {N}
#[derive(Display, Debug, Clone, Copy)]
pub struct Array<const N: usize> {
    /// The values.
    pub values: [u8; N],
}

/// {0} with a defaulted {N}
#[derive(Display, Debug, Clone, Copy)]
pub struct Defaulted<T = u8, const N: usize = 4>(pub T);

/// Every shape of variant.
#[derive(Display, Debug, Clone, Copy)]
pub enum Shapes<'a, T> {
    /// unit
    Unit,
    /// tuple {0} {1:?}
    Tuple(T, &'a str),
    /// named {name}
    Named {
        /// Shown.
        name: &'a str,
        /// Left out of the text.
        unused: u8,
    },
    /// empty tuple
    EmptyTuple(),
    /// empty named
    EmptyNamed {},
}

/// Discriminants stay out of the patterns.
#[derive(Display, Debug, Clone, Copy)]
#[repr(u8)]
pub enum Code {
    /// one
    One = 1,
    /// two
    Two = 2,
}

/// cannot connect
#[derive(Display, Debug, Clone, Copy)]
#[prefix_enum_doc_attributes]
pub enum Connect<'a> {
    /// host {0} refused
    Refused(&'a str),
    /// timed out after {seconds}s
    TimedOut {
        /// How long it waited.
        seconds: u32,
    },
}

/// No variants: never displayed.
#[derive(Display, Debug, Clone, Copy)]
pub enum Never {}

/// old
#[derive(Display, Debug, Clone, Copy)]
#[deprecated = "kept for old callers"]
pub struct Old;

/// Variants and fields that are deprecated.
#[derive(Display, Debug, Clone, Copy)]
pub enum Phased {
    /// current
    Current,
    /// retired
    #[deprecated = "kept for old callers"]
    Retired,
    /// moved to {to}
    Moved {
        /// Where it went.
        #[deprecated = "kept for old callers"]
        to: u16,
    },
}

/// limit {limit}
#[derive(Display, Debug, Clone, Copy)]
pub struct Limits {
    /// The limit.
    #[deprecated = "kept for old callers"]
    pub limit: u32,
}

/// Declares a documented error type whose text and field come from the
/// caller.
macro_rules! error_type {
    ($doc:literal, $name:ident { $field:ident: $ty:ty }) => {
        #[doc = $doc]
        #[derive(Display, Debug, Clone, Copy)]
        pub struct $name {
            /// A field the caller declared.
            pub $field: $ty,
        }
    };
}

error_type!("from a macro: {count}", FromMacro { count: u32 });
error_type!("also from a macro: {code:?}", Other { code: i8 });

/// Declares a documented enum whose text comes from the macro.
macro_rules! state_enum {
    ($name:ident) => {
        /// A state the macro declared.
        #[derive(Display, Debug, Clone, Copy)]
        pub enum $name {
            /// idle
            Idle,
            /// busy with {0}
            Busy(u8),
        }
    };
}

state_enum!(State);
