//! The C++ core behind its C ABI, with proc_macro2 trees in place of the
//! compiler's: flattening and rebuilding follow the crate's bridge step for
//! step, so the core sees exactly the records a real expansion gives it.

use proc_macro2::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write as _;

/// The C ABI, mirrored from `core/include/lorewrit/abi.h` and `describe.cpp`.
mod abi {
    pub const LW_TOKEN_GROUP: u8 = 0;
    pub const LW_TOKEN_IDENT: u8 = 1;
    pub const LW_TOKEN_PUNCT: u8 = 2;
    pub const LW_TOKEN_LITERAL: u8 = 3;

    pub const LW_DELIMITER_PARENTHESIS: u8 = 0;
    pub const LW_DELIMITER_BRACE: u8 = 1;
    pub const LW_DELIMITER_BRACKET: u8 = 2;
    pub const LW_DELIMITER_NONE: u8 = 3;

    pub const LW_SPACING_ALONE: u8 = 0;
    pub const LW_SPACING_JOINT: u8 = 1;

    pub const LW_OP_COPY: u8 = 0;
    pub const LW_OP_IDENT: u8 = 1;
    pub const LW_OP_PUNCT: u8 = 2;
    pub const LW_OP_STRING: u8 = 3;
    pub const LW_OP_GROUP: u8 = 4;

    pub const LW_SPAN_CALL_SITE: u32 = 0xFFFF_FFFF;
    pub const LW_SPAN_MIXED_SITE: u32 = 0xFFFF_FFFE;

    pub const LW_STATUS_TOKENS: u32 = 0;

    pub const LW_DESCRIBE_ITEM: u32 = 0;
    pub const LW_DESCRIBE_REJECTED: u32 = 1;

    #[repr(C)]
    #[derive(Clone, Copy)]
    pub struct LwToken {
        pub kind: u8,
        pub detail: u8,
        pub reserved: u16,
        pub count: u32,
        pub text_offset: u32,
        pub text_len: u32,
    }

    #[repr(C)]
    #[derive(Clone, Copy)]
    pub struct LwOp {
        pub kind: u8,
        pub detail: u8,
        pub reserved: u16,
        pub span: u32,
        pub arg: u32,
        pub text_offset: u32,
        pub text_len: u32,
    }

    #[repr(C)]
    pub struct LwOutput {
        pub status: u32,
        pub ops: *const LwOp,
        pub op_count: usize,
        pub text: *const u8,
        pub text_len: usize,
        pub owner: *mut core::ffi::c_void,
    }

    pub type Entry = unsafe extern "C" fn(*const LwToken, usize, *const u8, usize, *mut LwOutput);
    pub type Free = unsafe extern "C" fn(*mut LwOutput);

    extern "C" {
        pub fn lw_derive_display(
            tokens: *const LwToken,
            token_count: usize,
            text: *const u8,
            text_len: usize,
            out: *mut LwOutput,
        );
        pub fn lw_output_free(out: *mut LwOutput);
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

pub fn describe(input: TokenStream) -> Reading {
    let flat = Flat::new(input);
    let output = Output::call(&flat, abi::lw_describe_item, abi::lw_describe_free);
    let buffer = match output.text() {
        Ok(text) => text,
        Err(message) => return Reading::Broken(message),
    };
    match output.raw.status {
        abi::LW_DESCRIBE_ITEM => {}
        abi::LW_DESCRIBE_REJECTED => return Reading::Rejected(buffer.to_owned()),
        status => return Reading::Broken(format!("status {status}: {buffer}")),
    }
    let text = match output.ops().first() {
        Some(op) if op.kind == abi::LW_OP_STRING => match op_text(buffer, op) {
            Ok(text) => text.to_owned(),
            Err(message) => return Reading::Broken(message),
        },
        _ => return Reading::Broken("description does not start with its text".to_owned()),
    };
    let stream = match flat.rebuild(&output) {
        Ok(stream) => stream,
        Err(message) => return Reading::Broken(message),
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
    let flat = Flat::new(input);
    let output = Output::call(&flat, abi::lw_derive_display, abi::lw_output_free);
    match (output.raw.status, output.text()) {
        (_, Err(message)) => Expansion::Broken(message),
        (abi::LW_STATUS_TOKENS, Ok(_)) => match flat.rebuild(&output) {
            Ok(stream) => Expansion::Tokens(stream),
            Err(message) => Expansion::Broken(message),
        },
        (_, Ok(text)) => Expansion::Abort(text.to_owned()),
    }
}

fn to_u32(n: usize) -> u32 {
    u32::try_from(n).expect("item too large for the core")
}

/// The item's trees in preorder: the records the core reads, and the trees
/// themselves, so that a span or a copy can be given back by index.
struct Flat {
    records: Vec<abi::LwToken>,
    text: String,
    trees: Vec<TokenTree>,
}

impl Flat {
    fn new(input: TokenStream) -> Flat {
        let mut flat = Flat { records: Vec::new(), text: String::new(), trees: Vec::new() };
        let mut stack = vec![(input.into_iter(), None::<usize>)];
        while let Some((trees, _)) = stack.last_mut() {
            let Some(tree) = trees.next() else {
                if let Some((_, Some(group))) = stack.pop() {
                    flat.records[group].count = to_u32(flat.records.len() - group - 1);
                }
                continue;
            };
            let index = flat.records.len();
            let start = flat.text.len();
            let (kind, detail) = match &tree {
                TokenTree::Group(group) => {
                    stack.push((group.stream().into_iter(), Some(index)));
                    (abi::LW_TOKEN_GROUP, delimiter_code(group.delimiter()))
                }
                TokenTree::Ident(ident) => {
                    let _ = write!(flat.text, "{ident}");
                    (abi::LW_TOKEN_IDENT, 0)
                }
                TokenTree::Punct(punct) => {
                    flat.text.push(punct.as_char());
                    let spacing = match punct.spacing() {
                        Spacing::Joint => abi::LW_SPACING_JOINT,
                        Spacing::Alone => abi::LW_SPACING_ALONE,
                    };
                    (abi::LW_TOKEN_PUNCT, spacing)
                }
                TokenTree::Literal(literal) => {
                    let _ = write!(flat.text, "{literal}");
                    (abi::LW_TOKEN_LITERAL, 0)
                }
            };
            flat.records.push(abi::LwToken {
                kind,
                detail,
                reserved: 0,
                count: 0,
                text_offset: to_u32(start),
                text_len: to_u32(flat.text.len() - start),
            });
            flat.trees.push(tree);
        }
        flat
    }

    fn span(&self, span: u32) -> Result<Span, String> {
        match span {
            abi::LW_SPAN_CALL_SITE => Ok(Span::call_site()),
            abi::LW_SPAN_MIXED_SITE => Ok(Span::mixed_site()),
            index => self.tree(index).map(TokenTree::span),
        }
    }

    fn tree(&self, index: u32) -> Result<&TokenTree, String> {
        usize::try_from(index)
            .ok()
            .and_then(|index| self.trees.get(index))
            .ok_or_else(|| format!("core returned input index {index} out of range"))
    }

    /// The token stream that the core's operations describe, or why the
    /// crate's bridge would have refused them.
    fn rebuild(&self, output: &Output) -> Result<TokenStream, String> {
        let ops = output.ops();
        let text = output.text()?;
        let mut open: Vec<(usize, Delimiter, Span, Vec<TokenTree>)> = Vec::new();
        let mut top: Vec<TokenTree> = Vec::new();
        for (index, op) in ops.iter().enumerate() {
            close_groups(&mut open, &mut top, index);
            let tree = match op.kind {
                abi::LW_OP_COPY => self.tree(op.arg)?.clone(),
                abi::LW_OP_IDENT => {
                    let name = op_text(text, op)?;
                    let span = self.span(op.span)?;
                    let ident = match name.strip_prefix("r#") {
                        Some(raw) => std::panic::catch_unwind(|| Ident::new_raw(raw, span)),
                        None => std::panic::catch_unwind(|| Ident::new(name, span)),
                    };
                    ident
                        .map_err(|_| format!("core returned the invalid identifier `{name}`"))?
                        .into()
                }
                abi::LW_OP_PUNCT => {
                    let mut chars = op_text(text, op)?.chars();
                    let (Some(ch), None) = (chars.next(), chars.next()) else {
                        return Err(
                            "core returned a punctuation of other than one character".into()
                        );
                    };
                    let spacing = match op.detail {
                        abi::LW_SPACING_JOINT => Spacing::Joint,
                        abi::LW_SPACING_ALONE => Spacing::Alone,
                        detail => return Err(format!("core returned unknown spacing {detail}")),
                    };
                    let mut punct = std::panic::catch_unwind(|| Punct::new(ch, spacing))
                        .map_err(|_| format!("core returned the invalid punctuation `{ch}`"))?;
                    punct.set_span(self.span(op.span)?);
                    punct.into()
                }
                abi::LW_OP_STRING => {
                    let mut literal = Literal::string(op_text(text, op)?);
                    literal.set_span(self.span(op.span)?);
                    literal.into()
                }
                abi::LW_OP_GROUP => {
                    let end = usize::try_from(op.arg)
                        .ok()
                        .and_then(|inside| index.checked_add(1)?.checked_add(inside))
                        .filter(|&end| end <= open.last().map_or(ops.len(), |group| group.0))
                        .ok_or("core returned a group that overruns its parent")?;
                    open.push((end, delimiter(op.detail)?, self.span(op.span)?, Vec::new()));
                    continue;
                }
                kind => return Err(format!("core returned unknown operation {kind}")),
            };
            match open.last_mut() {
                Some(group) => group.3.push(tree),
                None => top.push(tree),
            }
        }
        close_groups(&mut open, &mut top, ops.len());
        Ok(top.into_iter().collect())
    }
}

/// Closes every open group whose operations end at `index`.
fn close_groups(
    open: &mut Vec<(usize, Delimiter, Span, Vec<TokenTree>)>,
    top: &mut Vec<TokenTree>,
    index: usize,
) {
    while open.last().is_some_and(|group| group.0 == index) {
        let (_, delimiter, span, trees) = open.pop().expect("an open group");
        let mut group = Group::new(delimiter, trees.into_iter().collect());
        group.set_span(span);
        match open.last_mut() {
            Some(parent) => parent.3.push(group.into()),
            None => top.push(group.into()),
        }
    }
}

fn op_text<'a>(text: &'a str, op: &abi::LwOp) -> Result<&'a str, String> {
    let start = usize::try_from(op.text_offset).ok();
    let len = usize::try_from(op.text_len).ok();
    start
        .zip(len)
        .and_then(|(start, len)| text.get(start..start.checked_add(len)?))
        .ok_or_else(|| "core returned text out of range".to_owned())
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => abi::LW_DELIMITER_PARENTHESIS,
        Delimiter::Brace => abi::LW_DELIMITER_BRACE,
        Delimiter::Bracket => abi::LW_DELIMITER_BRACKET,
        Delimiter::None => abi::LW_DELIMITER_NONE,
    }
}

fn delimiter(code: u8) -> Result<Delimiter, String> {
    match code {
        abi::LW_DELIMITER_PARENTHESIS => Ok(Delimiter::Parenthesis),
        abi::LW_DELIMITER_BRACE => Ok(Delimiter::Brace),
        abi::LW_DELIMITER_BRACKET => Ok(Delimiter::Bracket),
        abi::LW_DELIMITER_NONE => Ok(Delimiter::None),
        code => Err(format!("core returned unknown delimiter {code}")),
    }
}

/// One answer of the core, released through the core's own free function.
struct Output {
    raw: abi::LwOutput,
    free: abi::Free,
}

impl Output {
    fn call(flat: &Flat, entry: abi::Entry, free: abi::Free) -> Output {
        let mut raw = abi::LwOutput {
            status: 0,
            ops: core::ptr::null(),
            op_count: 0,
            text: core::ptr::null(),
            text_len: 0,
            owner: core::ptr::null_mut(),
        };
        // SAFETY: the record and text pointers come from live vectors whose
        // lengths are passed beside them; the core reads them only during
        // the call and fills `raw`, which it owns until `free`.
        unsafe {
            entry(
                flat.records.as_ptr(),
                flat.records.len(),
                flat.text.as_ptr(),
                flat.text.len(),
                &mut raw,
            );
        }
        Output { raw, free }
    }

    fn ops(&self) -> &[abi::LwOp] {
        if self.raw.op_count == 0 {
            return &[];
        }
        // SAFETY: the core promises `op_count` initialised records at `ops`,
        // alive until `free`, which only `Drop` calls.
        unsafe { core::slice::from_raw_parts(self.raw.ops, self.raw.op_count) }
    }

    fn text(&self) -> Result<&str, String> {
        if self.raw.text_len == 0 {
            return Ok("");
        }
        // SAFETY: as for `ops`: `text_len` bytes at `text`, alive until drop.
        let bytes = unsafe { core::slice::from_raw_parts(self.raw.text, self.raw.text_len) };
        core::str::from_utf8(bytes).map_err(|_| "core returned text that is not UTF-8".to_owned())
    }
}

impl Drop for Output {
    fn drop(&mut self) {
        // SAFETY: `raw` was filled by the matching entry and is freed once.
        unsafe { (self.free)(&mut self.raw) }
    }
}
