//! The C++ core behind its C ABI, through the crate's own bridge with
//! proc_macro2 trees in place of the compiler's, so the core sees exactly
//! the records a real expansion gives it and its answer is checked the same
//! way.

use proc_macro2::{Delimiter, TokenStream, TokenTree};

#[path = "../../src/abi.rs"]
mod abi;
#[path = "../../src/bridge.rs"]
mod shared;

use shared::{Flat, Output};

/// The description entry of `describe.cpp`, beside the ABI's own.
mod describe_abi {
    use super::abi::{LwOutput, LwToken};

    pub const LW_DESCRIBE_ITEM: u32 = 0;
    pub const LW_DESCRIBE_REJECTED: u32 = 1;

    extern "C" {
        pub fn lw_describe_item(
            tokens: *const LwToken,
            token_count: usize,
            text: *const u8,
            text_len: usize,
            out: *mut LwOutput,
        );
        pub fn lw_describe_free(out: *mut LwOutput);
    }
}

/// The records entry of `records.cpp`.
mod records_abi {
    use super::abi::{LwOutput, LwToken};

    extern "C" {
        pub fn lw_records_text(
            tokens: *const LwToken,
            token_count: usize,
            text: *const u8,
            text_len: usize,
            out: *mut LwOutput,
        );
        pub fn lw_records_free(out: *mut LwOutput);
    }
}

/// The records and text that the core reads for `input`, as `records.cpp`
/// writes them out.
pub fn records(input: TokenStream) -> Result<String, String> {
    let flat = Flat::new(input).map_err(str::to_owned)?;
    // SAFETY: `records.cpp`'s entry and free function keep the core's output
    // contract.
    let output =
        unsafe { Output::call(&flat, records_abi::lw_records_text, records_abi::lw_records_free) };
    match (output.status(), output.text()) {
        (abi::LW_STATUS_TOKENS, Ok(text)) => Ok(text.to_owned()),
        (_, Err(message)) => Err(message.to_owned()),
        _ => Err("the records could not be written".to_owned()),
    }
}

/// What the core's parser read, as `describe.cpp` reports it.
pub enum Reading {
    /// Description lines, `\x01` marking each piece, and the pieces.
    Item { text: String, pieces: Vec<TokenStream> },
    /// The parser's error message.
    Rejected(String),
    /// Malformed records, an exception, or output the bridge would refuse.
    Broken(String),
}

/// What a real expansion gave back.
pub enum Expansion {
    Tokens(TokenStream),
    Abort(String),
    Broken(String),
}

/// The bridge's rebuild; a token the compiler's API would refuse (an
/// invalid identifier or punctuation) panics there, and is reported here.
fn rebuild(flat: &Flat, output: &Output) -> Result<TokenStream, String> {
    match std::panic::catch_unwind(std::panic::AssertUnwindSafe(|| flat.rebuild(output))) {
        Ok(result) => result.map_err(str::to_owned),
        Err(payload) => {
            let message = payload
                .downcast_ref::<String>()
                .map(String::as_str)
                .or_else(|| payload.downcast_ref::<&str>().copied())
                .unwrap_or("a panic");
            Err(format!("core returned a token the API refuses: {message}"))
        }
    }
}

pub fn describe(input: TokenStream) -> Reading {
    let flat = match Flat::new(input) {
        Ok(flat) => flat,
        Err(message) => return Reading::Broken(message.to_owned()),
    };
    // SAFETY: `describe.cpp`'s entry and free function keep the core's
    // output contract.
    let output = unsafe {
        Output::call(&flat, describe_abi::lw_describe_item, describe_abi::lw_describe_free)
    };
    let buffer = match output.text() {
        Ok(text) => text,
        Err(message) => return Reading::Broken(message.to_owned()),
    };
    match output.status() {
        describe_abi::LW_DESCRIBE_ITEM => {}
        describe_abi::LW_DESCRIBE_REJECTED => return Reading::Rejected(buffer.to_owned()),
        status => return Reading::Broken(format!("status {status}: {buffer}")),
    }
    let text = match output.ops().first() {
        Some(op) if op.kind == abi::LW_OP_STRING => match shared::op_text(buffer, op) {
            Ok(text) => text.to_owned(),
            Err(message) => return Reading::Broken(message.to_owned()),
        },
        _ => return Reading::Broken("description does not start with its text".to_owned()),
    };
    let stream = match rebuild(&flat, &output) {
        Ok(stream) => stream,
        Err(message) => return Reading::Broken(message.to_owned()),
    };
    let mut pieces = Vec::new();
    for tree in stream.into_iter().skip(1) {
        match tree {
            TokenTree::Group(group) if group.delimiter() == Delimiter::None => {
                pieces.push(group.stream());
            }
            other => return Reading::Broken(format!("description holds a stray tree `{other}`")),
        }
    }
    if pieces.len() != text.matches('\x01').count() {
        return Reading::Broken("description pieces do not match its text".to_owned());
    }
    Reading::Item { text, pieces }
}

pub fn expand(input: TokenStream) -> Expansion {
    let flat = match Flat::new(input) {
        Ok(flat) => flat,
        Err(message) => return Expansion::Broken(message.to_owned()),
    };
    // SAFETY: the core's own entry and free function.
    let output = unsafe { Output::call(&flat, abi::lw_derive_display, abi::lw_output_free) };
    match (output.status(), output.text()) {
        (_, Err(message)) => Expansion::Broken(message.to_owned()),
        (abi::LW_STATUS_TOKENS, Ok(_)) => match rebuild(&flat, &output) {
            Ok(stream) => Expansion::Tokens(stream),
            Err(message) => Expansion::Broken(message),
        },
        (_, Ok(text)) => Expansion::Abort(text.to_owned()),
    }
}
