//! The bridge to the C++ core: the item's token trees are flattened in
//! preorder into plain records (see `core/include/lorewrit/abi.h`), the core
//! expands them, and its output operations are turned back into a
//! `TokenStream`. Nothing here knows what a struct or a doc comment is.
//!
//! Both walks keep an explicit stack, so deeply nested input cannot overflow
//! ours. Every index, count, text, delimiter and kind the core returns is
//! checked; a violation comes back as an `Err` naming it.
//!
//! The differential tester includes this file with `proc_macro2` standing in
//! for `proc_macro`, whose API it mirrors.

use super::abi;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write as _;

/// What the bridge found wrong: a fixed text, so that no formatting code is
/// compiled into every user's build for messages that should never show.
pub type Error = &'static str;

/// The item's trees in preorder: the records the core reads, and the trees
/// themselves, so that a span or a copy can be given back by index.
pub struct Flat {
    records: Vec<abi::LwToken>,
    text: String,
    trees: Vec<TokenTree>,
}

impl Flat {
    pub fn new(input: TokenStream) -> Result<Flat, Error> {
        // Room for a typical item, so that its records rarely move.
        let mut flat = Flat {
            records: Vec::with_capacity(256),
            text: String::with_capacity(4096),
            trees: Vec::with_capacity(256),
        };
        // The level being read, with the record of the group that holds it
        // (none for the top level), and the levels around it on a stack: each
        // token then reads its level without going through the stack.
        let mut trees = input.into_iter();
        let mut group = None::<usize>;
        let mut stack = Vec::with_capacity(16);
        loop {
            let Some(tree) = trees.next() else {
                let Some(inside) = group else { break };
                // In range: checked against the record count at the end.
                flat.records[inside].count = (flat.records.len() - inside - 1) as u32;
                (trees, group) = match stack.pop() {
                    Some(level) => level,
                    None => break,
                };
                continue;
            };
            let index = flat.records.len();
            let start = flat.text.len();
            let (kind, detail) = match &tree {
                TokenTree::Group(inner) => {
                    let outer = std::mem::replace(&mut trees, inner.stream().into_iter());
                    stack.push((outer, group.replace(index)));
                    (abi::LW_TOKEN_GROUP, delimiter_code(inner.delimiter()))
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
                // In range: checked against the text's length at the end.
                text_offset: start as u32,
                text_len: (flat.text.len() - start) as u32,
            });
            flat.trees.push(tree);
        }
        if flat.text.len() > u32::MAX as usize
            || flat.records.len() >= abi::LW_SPAN_MIXED_RESOLUTION as usize
        {
            return Err("item too large for the core");
        }
        Ok(flat)
    }

    fn tree(&self, index: u32) -> Result<&TokenTree, Error> {
        match self.trees.get(index as usize) {
            Some(tree) => Ok(tree),
            None => Err("core returned an input index out of range"),
        }
    }

    /// Builds the token stream that the core's operations describe.
    pub fn rebuild(&self, output: &Output) -> Result<TokenStream, Error> {
        let ops = output.ops();
        let mut builder = Builder {
            ops,
            text: output.text()?,
            // Asked for once: each call reaches the bridge's thread-local state.
            sites: Sites {
                flat: self,
                call_site: Span::call_site(),
                mixed_site: Span::mixed_site(),
            },
            index: 0,
            depth: 0,
            error: None,
        };
        // The top level's trees, counted: the core counts only groups'.
        let mut trees = 0;
        let mut at = 0;
        while at < ops.len() {
            at += 1 + if ops[at].kind == abi::LW_OP_GROUP { ops[at].arg as usize } else { 0 };
            trees += 1;
        }
        let stream = builder.level(ops.len(), trees).collect();
        match builder.error {
            Some(error) => Err(error),
            None => Ok(stream),
        }
    }
}

/// The core's operations turned into trees, one level of groups at a time:
/// each level's trees go straight into the stream that holds them, with no
/// list of trees in between.
///
/// Written for the unoptimised builds proc macros get by default, where
/// every helper call and every `?` is a real call paid per operation: the
/// common cases (call-site tokens, ASCII punctuation) are tested inline.
struct Builder<'a> {
    ops: &'a [abi::LwOp],
    text: &'a str,
    sites: Sites<'a>,
    /// The next operation.
    index: usize,
    /// The groups open around it.
    depth: usize,
    /// The first fault found; the trees after it are not built.
    error: Option<Error>,
}

/// The value of a `Result` that a builder's step needs, or its fault.
macro_rules! ok {
    ($builder:expr, $result:expr) => {
        match $result {
            Ok(value) => value,
            Err(error) => return $builder.fail(error),
        }
    };
}

/// The core nests its own groups a few deep; more is a broken output, and
/// each level is a frame of recursion here.
const MAX_DEPTH: usize = 64;

impl<'a> Builder<'a> {
    /// The trees from the next operation up to operation `end`, of which
    /// the core says there are `trees`: that sizes the stream's list, and is
    /// trusted for nothing else.
    fn level(&mut self, end: usize, trees: usize) -> Level<'_, 'a> {
        Level { builder: self, end, trees }
    }

    /// The tree of the next operation.
    fn tree(&mut self, end: usize) -> Option<TokenTree> {
        let ops = self.ops;
        let op = &ops[self.index];
        self.index += 1;
        let kind = op.kind;
        if kind == abi::LW_OP_COPY {
            return Some(ok!(self, self.sites.flat.tree(op.arg)).clone());
        }
        if kind == abi::LW_OP_GROUP {
            let Some(delimiter) = delimiter(op.detail) else {
                return self.fail("core returned an unknown delimiter");
            };
            if self.depth == MAX_DEPTH {
                return self.fail("core returned groups nested too deep");
            }
            // `index` is already past the group op: its ops follow.
            let inside = op.arg as usize;
            if inside > end - self.index {
                return self.fail("core returned a group that overruns its parent");
            }
            let span = ok!(self, self.sites.span(op.span));
            self.depth += 1;
            let stream = self.level(self.index + inside, op.text_len as usize).collect();
            self.depth -= 1;
            let mut group = Group::new(delimiter, stream);
            group.set_span(span);
            return Some(TokenTree::Group(group));
        }
        // An ordinary call-site or mixed-site token, the most common, needs
        // no lookup.
        let span = if op.span == abi::LW_SPAN_CALL_SITE
            && (op.arg == op.span || kind == abi::LW_OP_STRING)
        {
            self.sites.call_site
        } else if op.span == abi::LW_SPAN_MIXED_SITE
            && (op.arg == op.span || kind == abi::LW_OP_STRING)
        {
            self.sites.mixed_site
        } else if kind == abi::LW_OP_STRING {
            ok!(self, self.sites.span(op.span))
        } else {
            ok!(self, self.sites.token_span(op))
        };
        if kind == abi::LW_OP_PUNCT {
            // One ASCII byte, the only punctuation the compiler takes, read
            // without making a `str`.
            let byte = match self.text.as_bytes().get(op.text_offset as usize) {
                Some(&byte) if op.text_len == 1 && byte < 0x80 => byte,
                Some(_) => {
                    return self
                        .fail("core returned a punctuation of other than one ASCII character")
                }
                None => return self.fail("core returned text out of range"),
            };
            let spacing = if op.detail == abi::LW_SPACING_ALONE {
                Spacing::Alone
            } else if op.detail == abi::LW_SPACING_JOINT {
                Spacing::Joint
            } else {
                return self.fail("core returned an unknown spacing");
            };
            let mut punct = Punct::new(byte as char, spacing);
            punct.set_span(span);
            return Some(TokenTree::Punct(punct));
        }
        let name = ok!(self, op_text(self.text, op));
        if kind == abi::LW_OP_IDENT {
            let bytes = name.as_bytes();
            if bytes.len() > 2 && bytes[0] == b'r' && bytes[1] == b'#' {
                return Some(TokenTree::Ident(Ident::new_raw(&name[2..], span)));
            }
            return Some(TokenTree::Ident(Ident::new(name, span)));
        }
        if kind == abi::LW_OP_STRING {
            let mut literal = Literal::string(name);
            literal.set_span(span);
            return Some(TokenTree::Literal(literal));
        }
        self.fail("core returned an unknown operation")
    }

    /// Records the first fault; the trees after it are not built.
    fn fail(&mut self, error: Error) -> Option<TokenTree> {
        self.error = Some(error);
        // Past every level's end: no tree after the fault is built.
        self.index = usize::MAX;
        None
    }
}

/// The trees of one level, as the stream that holds them takes them.
struct Level<'b, 'a> {
    builder: &'b mut Builder<'a>,
    /// The operation after its last.
    end: usize,
    /// How many are left, by the core's count.
    trees: usize,
}

impl Iterator for Level<'_, '_> {
    type Item = TokenTree;

    fn next(&mut self) -> Option<TokenTree> {
        // Past the end too once a fault has moved the builder there.
        if self.builder.index >= self.end {
            return None;
        }
        if self.trees > 0 {
            self.trees -= 1;
        }
        self.builder.tree(self.end)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (self.trees, None)
    }

    // The stream takes a level's trees through `fold`: this loop spares each
    // tree the calls of `next` that the default one makes, unoptimised.
    fn fold<B, F: FnMut(B, TokenTree) -> B>(self, init: B, mut f: F) -> B {
        let mut folded = init;
        // A fault moves the builder past the end, which ends the loop.
        while self.builder.index < self.end {
            if let Some(tree) = self.builder.tree(self.end) {
                folded = f(folded, tree);
            }
        }
        folded
    }
}

/// Spans by the core's encoding: an input index, or the call or mixed site.
struct Sites<'a> {
    flat: &'a Flat,
    call_site: Span,
    mixed_site: Span,
}

impl Sites<'_> {
    fn span(&self, span: u32) -> Result<Span, Error> {
        match span {
            abi::LW_SPAN_CALL_SITE => Ok(self.call_site),
            abi::LW_SPAN_MIXED_SITE => Ok(self.mixed_site),
            index if index & abi::LW_SPAN_MIXED_RESOLUTION != 0 => {
                let location = self.flat.tree(index & !abi::LW_SPAN_MIXED_RESOLUTION)?.span();
                Ok(location.resolved_at(self.mixed_site))
            }
            index => Ok(self.flat.tree(index)?.span()),
        }
    }

    /// A new identifier's or punctuation's span: where it stands, resolving
    /// names where `arg` says.
    fn token_span(&self, op: &abi::LwOp) -> Result<Span, Error> {
        let location = self.span(op.span)?;
        if op.arg == op.span {
            return Ok(location);
        }
        Ok(self.span(op.arg)?.located_at(location))
    }
}

/// An operation's text. Inlined even unoptimised: every identifier and
/// string literal comes through here.
#[inline(always)]
pub fn op_text<'a>(text: &'a str, op: &abi::LwOp) -> Result<&'a str, Error> {
    // A sum that wraps ends before it starts, which `get` refuses too.
    let start = op.text_offset as usize;
    let end = start.wrapping_add(op.text_len as usize);
    match text.get(start..end) {
        Some(slice) => Ok(slice),
        None => Err("core returned text out of range"),
    }
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => abi::LW_DELIMITER_PARENTHESIS,
        Delimiter::Brace => abi::LW_DELIMITER_BRACE,
        Delimiter::Bracket => abi::LW_DELIMITER_BRACKET,
        Delimiter::None => abi::LW_DELIMITER_NONE,
    }
}

fn delimiter(code: u8) -> Option<Delimiter> {
    match code {
        abi::LW_DELIMITER_PARENTHESIS => Some(Delimiter::Parenthesis),
        abi::LW_DELIMITER_BRACE => Some(Delimiter::Brace),
        abi::LW_DELIMITER_BRACKET => Some(Delimiter::Bracket),
        abi::LW_DELIMITER_NONE => Some(Delimiter::None),
        _ => None,
    }
}

/// One answer of the core, released through the core's own free function.
pub struct Output {
    raw: abi::LwOutput,
    free: abi::Free,
}

impl Output {
    /// Runs `entry` on the item's records.
    ///
    /// # Safety
    ///
    /// `entry` must keep the contract of `lw_derive_display` in `abi.h`: read
    /// only the arrays it is given, during the call, and fill the output with
    /// `op_count` records at `ops` and `text_len` bytes at `text` that stay
    /// valid until `free` releases them. `free` must be the function that
    /// releases `entry`'s output.
    pub unsafe fn call(flat: &Flat, entry: abi::Entry, free: abi::Free) -> Output {
        let mut raw = abi::LwOutput {
            status: 0,
            ops: core::ptr::null(),
            op_count: 0,
            text: core::ptr::null(),
            text_len: 0,
            owner: core::ptr::null_mut(),
        };
        // SAFETY: the record and text pointers come from live vectors whose
        // lengths are passed beside them; by the caller's contract `entry`
        // reads them only during the call and fills `raw`, which it owns
        // until `free`.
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

    pub fn status(&self) -> u32 {
        self.raw.status
    }

    pub fn ops(&self) -> &[abi::LwOp] {
        if self.raw.op_count == 0 {
            return &[];
        }
        // SAFETY: the core promises `op_count` initialised records at `ops`,
        // alive until `free`, which only `Drop` calls.
        unsafe { core::slice::from_raw_parts(self.raw.ops, self.raw.op_count) }
    }

    pub fn text(&self) -> Result<&str, Error> {
        if self.raw.text_len == 0 {
            return Ok("");
        }
        // SAFETY: as for `ops`: `text_len` bytes at `text`, alive until drop.
        let bytes = unsafe { core::slice::from_raw_parts(self.raw.text, self.raw.text_len) };
        match core::str::from_utf8(bytes) {
            Ok(text) => Ok(text),
            Err(_) => Err("core returned text that is not UTF-8"),
        }
    }
}

impl Drop for Output {
    fn drop(&mut self) {
        // SAFETY: `raw` was filled by the entry `free` belongs to, and is
        // freed once.
        unsafe { (self.free)(&mut self.raw) }
    }
}
