#![doc = include_str!("../doc/crate.md")]

// Registration of the derive. The bridge to the C++ core is in `bridge.rs`,
// the C ABI it speaks in `abi.rs`; all behaviour lives in the core.

extern crate proc_macro;

mod abi;
mod bridge;

use proc_macro::TokenStream;

#[doc = include_str!("../doc/derive.md")]
#[proc_macro_derive(
    Display,
    attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, lorewrit)
)]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let flat = match bridge::Flat::new(input) {
        Ok(flat) => flat,
        Err(message) => panic!("lorewrit: {message}"),
    };
    // SAFETY: the core's own entry and free function, which keep the
    // contract of `abi.h`.
    let output =
        unsafe { bridge::Output::call(&flat, abi::lw_derive_display, abi::lw_output_free) };
    let result = match output.status() {
        abi::LW_STATUS_TOKENS => flat.rebuild(&output),
        _ => match output.text() {
            Ok(message) => panic!("{message}"),
            Err(message) => Err(message),
        },
    };
    match result {
        Ok(tokens) => tokens,
        Err(message) => panic!("lorewrit: {message}"),
    }
}
