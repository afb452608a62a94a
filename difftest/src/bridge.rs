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

/// The bridge's checks on what the core returns, fed hand-made outputs by a
/// stand-in entry: each broken output is refused with its own fault, never
/// built or read out of bounds, and well-formed ones are rebuilt.
#[cfg(test)]
mod faults {
    use super::abi::{self, LwOp, LwOutput, LwToken};
    use super::shared::{Flat, Output};
    use proc_macro2::TokenStream;
    use std::cell::RefCell;
    use std::str::FromStr;

    thread_local! {
        /// The output the stand-in entry hands back.
        static OUTPUT: RefCell<(Vec<LwOp>, String)> = const { RefCell::new((Vec::new(), String::new())) };
    }

    unsafe extern "C" fn entry(
        _: *const LwToken,
        _: usize,
        _: *const u8,
        _: usize,
        out: *mut LwOutput,
    ) {
        OUTPUT.with(|output| {
            let output = output.borrow();
            // SAFETY: `out` is the bridge's own record, valid for writes;
            // the ops and text live in the thread-local until the test ends.
            unsafe {
                (*out).status = abi::LW_STATUS_TOKENS;
                (*out).ops = output.0.as_ptr();
                (*out).op_count = output.0.len();
                (*out).text = output.1.as_ptr();
                (*out).text_len = output.1.len();
            }
        });
    }

    unsafe extern "C" fn free(_: *mut LwOutput) {}

    fn op(kind: u8, detail: u8, span: u32, arg: u32, text: (u32, u32)) -> LwOp {
        LwOp { kind, detail, reserved: 0, span, arg, text_offset: text.0, text_len: text.1 }
    }

    const C: u32 = abi::LW_SPAN_CALL_SITE;

    /// What the bridge makes of `ops` over `text`, for an input of `a b`.
    fn rebuilt(ops: Vec<LwOp>, text: &str) -> Result<String, String> {
        OUTPUT.with(|output| *output.borrow_mut() = (ops, text.to_owned()));
        let flat =
            Flat::new(TokenStream::from_str("a b").expect("lexes")).map_err(str::to_owned)?;
        // SAFETY: the stand-in keeps the entry's contract: it fills `out`
        // with arrays that outlive the output, and frees nothing.
        let output = unsafe { Output::call(&flat, entry, free) };
        flat.rebuild(&output).map(|stream| stream.to_string()).map_err(str::to_owned)
    }

    /// What a row is about, the core's ops and text, and the bridge's answer.
    struct Case(&'static str, Vec<LwOp>, &'static str, Result<&'static str, &'static str>);

    #[test]
    fn broken_outputs_are_refused() {
        use abi::{
            LW_OP_COPY as COPY, LW_OP_GROUP as GROUP, LW_OP_IDENT as IDENT, LW_OP_PUNCT as PUNCT,
        };
        let group =
            |inside: u32, trees: u32| op(GROUP, abi::LW_DELIMITER_BRACE, C, inside, (0, trees));
        let ident = |at: u32, len: u32| op(IDENT, 0, C, C, (at, len));
        let cases: Vec<Case> = vec![
            Case(
                "well formed",
                vec![group(2, 2), ident(0, 1), op(COPY, 0, C, 1, (0, 0))],
                "x",
                Ok("{ x b }"),
            ),
            Case(
                "a punctuation",
                vec![op(PUNCT, abi::LW_SPACING_JOINT, C, C, (0, 1)), op(PUNCT, 0, C, C, (0, 1))],
                ":",
                Ok("::"),
            ),
            Case(
                "a copy out of range",
                vec![op(COPY, 0, C, 7, (0, 0))],
                "",
                Err("core returned an input index out of range"),
            ),
            Case(
                "text out of range",
                vec![ident(1, 4)],
                "x",
                Err("core returned text out of range"),
            ),
            Case(
                "text whose end wraps",
                vec![ident(1, u32::MAX)],
                "xy",
                Err("core returned text out of range"),
            ),
            Case(
                "a group past its parent",
                vec![group(1, 1), group(3, 0), ident(0, 1)],
                "x",
                Err("core returned a group that overruns its parent"),
            ),
            Case(
                "a group past the end",
                vec![group(5, 0)],
                "",
                Err("core returned a group that overruns its parent"),
            ),
            Case(
                "an unknown delimiter",
                vec![op(GROUP, 9, C, 0, (0, 0))],
                "",
                Err("core returned an unknown delimiter"),
            ),
            Case(
                "an unknown spacing",
                vec![op(PUNCT, 7, C, C, (0, 1))],
                ";",
                Err("core returned an unknown spacing"),
            ),
            Case(
                "punctuation of two bytes",
                vec![op(PUNCT, 0, C, C, (0, 2))],
                "::",
                Err("core returned a punctuation of other than one ASCII character"),
            ),
            Case(
                "a span out of range",
                vec![op(IDENT, 0, 9, 9, (0, 1))],
                "x",
                Err("core returned an input index out of range"),
            ),
            Case(
                "an unknown operation",
                vec![op(9, 0, C, 0, (0, 0))],
                "",
                Err("core returned an unknown operation"),
            ),
            // A fault deep inside stops the groups around it too.
            Case(
                "a fault inside a group",
                vec![group(3, 2), group(1, 1), ident(5, 1), ident(0, 1)],
                "x",
                Err("core returned text out of range"),
            ),
        ];
        for Case(what, ops, text, expected) in cases {
            let got = rebuilt(ops, text);
            assert_eq!(got.as_deref().map_err(String::as_str), expected, "{what}");
        }
    }

    #[test]
    fn nesting_is_bounded() {
        // 100 groups each holding the next: more than the bridge follows.
        let depth = 100u32;
        let ops: Vec<LwOp> =
            (0..depth).map(|i| op(abi::LW_OP_GROUP, 0, C, depth - 1 - i, (0, 1))).collect();
        assert_eq!(
            rebuilt(ops, "").as_deref().map_err(String::as_str),
            Err("core returned groups nested too deep")
        );
    }
}
