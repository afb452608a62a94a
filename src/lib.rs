#![doc = include_str!("../doc/crate.md")]

// Registration of the derive and the bridge to the C++ core.
//
// The item's token trees are flattened in preorder into plain records (see
// `core/include/lorewrit/abi.h`), the core expands them, and its output
// operations are turned back into a `TokenStream`. Nothing here knows what a
// struct or a doc comment is: all behaviour lives in the core. Both walks
// keep an explicit stack, so deeply nested input cannot overflow ours.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write as _;

#[doc = include_str!("../doc/derive.md")]
#[proc_macro_derive(
    Display,
    attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, lorewrit)
)]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let flat = Flat::new(input);
    let output = Output::expand(&flat);
    match output.status() {
        abi::LW_STATUS_TOKENS => flat.rebuild(&output),
        _ => panic!("{}", output.text()),
    }
}

/// The C ABI, mirrored from `core/include/lorewrit/abi.h`.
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

    extern "C" {
        pub fn lw_derive_display(
            tokens: *const LwToken,
            token_count: usize,
            text: *const u8,
            text_len: usize,
            out: *mut LwOutput,
        );
        pub fn lw_output_free(out: *mut LwOutput);
    }
}

fn to_u32(n: usize) -> u32 {
    u32::try_from(n).expect("lorewrit: item too large for the core")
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
        // Each entry: the trees left at one level, and the record of the group
        // that holds them (none for the top level).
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
                        _ => abi::LW_SPACING_ALONE,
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

    fn span(&self, span: u32) -> Span {
        match span {
            abi::LW_SPAN_CALL_SITE => Span::call_site(),
            abi::LW_SPAN_MIXED_SITE => Span::mixed_site(),
            index => self.tree(index).span(),
        }
    }

    fn tree(&self, index: u32) -> &TokenTree {
        usize::try_from(index)
            .ok()
            .and_then(|index| self.trees.get(index))
            .unwrap_or_else(|| panic!("lorewrit: core returned input index {index} out of range"))
    }

    /// Builds the token stream that the core's operations describe.
    fn rebuild(&self, output: &Output) -> TokenStream {
        let ops = output.ops();
        let text = output.text();
        // Open groups: the op index where each ends, its delimiter and span,
        // and the trees gathered inside it so far.
        let mut open: Vec<(usize, Delimiter, Span, Vec<TokenTree>)> = Vec::new();
        let mut top: Vec<TokenTree> = Vec::new();
        for (index, op) in ops.iter().enumerate() {
            close_groups(&mut open, &mut top, index);
            let tree = match op.kind {
                abi::LW_OP_COPY => self.tree(op.arg).clone(),
                abi::LW_OP_IDENT => {
                    let name = op_text(text, op);
                    // `arg` is where the name resolves, `span` where it is
                    // located; they differ for an argument that names a field.
                    let span = match op.arg {
                        arg if arg == op.span => self.span(op.span),
                        arg => self.span(arg).located_at(self.span(op.span)),
                    };
                    match name.strip_prefix("r#") {
                        Some(raw) => Ident::new_raw(raw, span).into(),
                        None => Ident::new(name, span).into(),
                    }
                }
                abi::LW_OP_PUNCT => {
                    let mut chars = op_text(text, op).chars();
                    let (Some(ch), None) = (chars.next(), chars.next()) else {
                        panic!("lorewrit: core returned a punctuation of other than one character");
                    };
                    let spacing = match op.detail {
                        abi::LW_SPACING_JOINT => Spacing::Joint,
                        _ => Spacing::Alone,
                    };
                    let mut punct = Punct::new(ch, spacing);
                    punct.set_span(self.span(op.span));
                    punct.into()
                }
                abi::LW_OP_STRING => {
                    let mut literal = Literal::string(op_text(text, op));
                    literal.set_span(self.span(op.span));
                    literal.into()
                }
                abi::LW_OP_GROUP => {
                    let end = usize::try_from(op.arg)
                        .ok()
                        .and_then(|inside| index.checked_add(1)?.checked_add(inside))
                        .filter(|&end| end <= open.last().map_or(ops.len(), |group| group.0))
                        .expect("lorewrit: core returned a group that overruns its parent");
                    open.push((end, delimiter(op.detail), self.span(op.span), Vec::new()));
                    continue;
                }
                kind => panic!("lorewrit: core returned unknown operation {kind}"),
            };
            match open.last_mut() {
                Some(group) => group.3.push(tree),
                None => top.push(tree),
            }
        }
        close_groups(&mut open, &mut top, ops.len());
        top.into_iter().collect()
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

fn op_text<'a>(text: &'a str, op: &abi::LwOp) -> &'a str {
    let start = usize::try_from(op.text_offset).ok();
    let len = usize::try_from(op.text_len).ok();
    start
        .zip(len)
        .and_then(|(start, len)| text.get(start..start.checked_add(len)?))
        .expect("lorewrit: core returned text out of range")
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => abi::LW_DELIMITER_PARENTHESIS,
        Delimiter::Brace => abi::LW_DELIMITER_BRACE,
        Delimiter::Bracket => abi::LW_DELIMITER_BRACKET,
        Delimiter::None => abi::LW_DELIMITER_NONE,
    }
}

fn delimiter(code: u8) -> Delimiter {
    match code {
        abi::LW_DELIMITER_PARENTHESIS => Delimiter::Parenthesis,
        abi::LW_DELIMITER_BRACE => Delimiter::Brace,
        abi::LW_DELIMITER_BRACKET => Delimiter::Bracket,
        abi::LW_DELIMITER_NONE => Delimiter::None,
        code => panic!("lorewrit: core returned unknown delimiter {code}"),
    }
}

/// The core's answer, released through the core's own free function.
struct Output {
    raw: abi::LwOutput,
}

impl Output {
    fn expand(flat: &Flat) -> Output {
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
        // the call and fills `raw`, which it owns until `lw_output_free`.
        unsafe {
            abi::lw_derive_display(
                flat.records.as_ptr(),
                flat.records.len(),
                flat.text.as_ptr(),
                flat.text.len(),
                &mut raw,
            );
        }
        Output { raw }
    }

    fn status(&self) -> u32 {
        self.raw.status
    }

    fn ops(&self) -> &[abi::LwOp] {
        if self.raw.op_count == 0 {
            return &[];
        }
        // SAFETY: the core promises `op_count` initialised records at `ops`,
        // alive until `lw_output_free`, which only `Drop` calls.
        unsafe { core::slice::from_raw_parts(self.raw.ops, self.raw.op_count) }
    }

    fn text(&self) -> &str {
        if self.raw.text_len == 0 {
            return "";
        }
        // SAFETY: as for `ops`: `text_len` bytes at `text`, alive until drop.
        let bytes = unsafe { core::slice::from_raw_parts(self.raw.text, self.raw.text_len) };
        core::str::from_utf8(bytes).expect("lorewrit: core returned text that is not UTF-8")
    }
}

impl Drop for Output {
    fn drop(&mut self) {
        // SAFETY: `raw` was filled by `lw_derive_display` and is freed once.
        unsafe { abi::lw_output_free(&mut self.raw) }
    }
}
