//! An ordinary crate of edition 2015: the items of the crate without the
//! prelude, and the same items in a module without it.
#![deny(warnings)]

extern crate lorewrit;
extern crate lorewrit_compat_no_prelude_2015 as no_prelude;

#[no_implicit_prelude]
mod module {
    include!("../../items.rs");
}

include!("../../displays.rs");
