//! rust-analyzer's proc-macro server, spoken to as rust-analyzer does: the
//! server ships with the toolchain (`libexec/rust-analyzer-proc-macro-srv`
//! in its sysroot) and expands every derive of an editor's session in one
//! long-lived process, its stdin and stdout a channel of JSON lines.
//!
//! A request is `{"ApiVersionCheck": {}}`, `{"ListMacros": ..}`,
//! `{"SetConfig": ..}` or `{"ExpandMacro": ..}`; token trees travel
//! flattened into arrays of numbers (`FlatTree`), breadth first, so that no
//! side recurses over the nesting. The protocol is internal to
//! rust-analyzer and changes without notice: the server's version is asked
//! first, and one this driver does not speak is named, not guessed at.

use std::fs::File;
use std::io::{BufRead, BufReader, Read, Seek, Write};
use std::path::{Path, PathBuf};
use std::process::{Child, ChildStdin, ChildStdout, Command, Stdio};

use proc_macro2::{Delimiter, Spacing, TokenStream, TokenTree};
use serde::{Deserialize, Serialize};
use serde_json::{json, Value};

use crate::check::{failed, missing, Problem};

/// The protocol versions this driver speaks. 1.95 and 1.100 ship 6; 5
/// differs from it only in what a span's AST id means, and this driver
/// gives every span the same one.
pub const KNOWN_VERSIONS: &[u64] = &[5, 6];

const TAG_SUBTREE: u32 = 0;
const TAG_LITERAL: u32 = 1;
const TAG_PUNCT: u32 = 2;
const TAG_IDENT: u32 = 3;
const NO_SUFFIX: u32 = u32::MAX;

/// The call site of an expansion in the id span mode, past every input
/// span; the mixed site is the next.
pub const CALL_SITE: u32 = 1 << 30;

/// A literal's kind as the protocol numbers it; raw strings carry their
/// count of `#` in the next byte.
mod lit {
    pub const BYTE: u32 = 1;
    pub const CHAR: u32 = 2;
    pub const INTEGER: u32 = 3;
    pub const FLOAT: u32 = 4;
    pub const STR: u32 = 5;
    pub const STR_RAW: u32 = 6;
    pub const BYTE_STR: u32 = 7;
    pub const BYTE_STR_RAW: u32 = 8;
    pub const C_STR: u32 = 9;
    pub const C_STR_RAW: u32 = 10;
}

/// The protocol's token tree: per subtree (open span, close span,
/// delimiter, first child, end of children), per literal (span, text,
/// kind, suffix), per punct (span, char, joint), per ident (span, text,
/// raw); `token_tree` the children of all subtrees, each `index << 2 | tag`.
#[derive(Serialize, Deserialize, Debug, Clone, Default)]
pub struct FlatTree {
    pub subtree: Vec<u32>,
    pub literal: Vec<u32>,
    pub punct: Vec<u32>,
    pub ident: Vec<u32>,
    pub token_tree: Vec<u32>,
    pub text: Vec<String>,
}

/// Rust source as token trees, doc comments as the `#[doc = ".."]`
/// attributes the compiler hands a derive.
pub fn lex(source: &str) -> Result<TokenStream, Problem> {
    source
        .parse()
        .map_err(|error| failed(format!("cannot lex the case: {error}")))
}

fn delimiter_kind(delimiter: Delimiter) -> u32 {
    match delimiter {
        Delimiter::None => 0,
        Delimiter::Parenthesis => 1,
        Delimiter::Brace => 2,
        Delimiter::Bracket => 3,
    }
}

/// A literal as the protocol carries it, (kind, symbol, suffix), from its
/// text: proc_macro2 gives a literal's text, not its kind.
fn literal_parts(text: &str) -> (u32, &str, Option<&str>) {
    let quoted = |kind: u32, prefix: usize, quote: char| {
        let body = &text[prefix..];
        let hashes = body.bytes().take_while(|&b| b == b'#').count();
        let open = hashes + 1;
        let close = body.rfind(quote).filter(|&at| at >= open).unwrap_or(open);
        let suffix = &body[close + 1 + hashes..];
        let raw = if kind == lit::STR_RAW || kind == lit::BYTE_STR_RAW || kind == lit::C_STR_RAW {
            (hashes as u32) << 8
        } else {
            0
        };
        (
            kind | raw,
            &body[open..close],
            (!suffix.is_empty()).then_some(suffix),
        )
    };
    for (prefix, kind) in [
        ("br", lit::BYTE_STR_RAW),
        ("cr", lit::C_STR_RAW),
        ("r", lit::STR_RAW),
        ("b\"", lit::BYTE_STR),
        ("c\"", lit::C_STR),
        ("\"", lit::STR),
    ] {
        if text.starts_with(prefix) {
            let skip = if prefix.ends_with('"') {
                prefix.len() - 1
            } else {
                prefix.len()
            };
            return quoted(kind, skip, '"');
        }
    }
    if text.starts_with("b'") {
        return quoted(lit::BYTE, 1, '\'');
    }
    if text.starts_with('\'') {
        return quoted(lit::CHAR, 0, '\'');
    }
    // A number: its suffix is the type name it ends in (a hexadecimal
    // number's digits may spell f32). As the compiler lexes it, `1f64` is
    // an integer with a suffix, `2e3` a float.
    let hex = text.starts_with("0x");
    let suffixes = [
        "u128", "usize", "u16", "u32", "u64", "u8", "i128", "isize", "i16", "i32", "i64", "i8",
        "f32", "f64",
    ];
    let suffix = suffixes
        .iter()
        .find(|s| text.len() > s.len() && text.ends_with(*s) && !(hex && s.starts_with('f')))
        .map(|s| &text[text.len() - s.len()..]);
    let symbol = &text[..text.len() - suffix.map_or(0, str::len)];
    let float = !hex && symbol.contains(['.', 'e', 'E']);
    let kind = if float { lit::FLOAT } else { lit::INTEGER };
    (kind, symbol, suffix)
}

/// The literal's text again from the protocol's parts.
fn literal_text(kind: u32, symbol: &str, suffix: Option<&str>) -> String {
    let hashes = "#".repeat((kind >> 8) as usize);
    let quoted = match kind & 0xFF {
        lit::BYTE => format!("b'{symbol}'"),
        lit::CHAR => format!("'{symbol}'"),
        lit::STR => format!("\"{symbol}\""),
        lit::STR_RAW => format!("r{hashes}\"{symbol}\"{hashes}"),
        lit::BYTE_STR => format!("b\"{symbol}\""),
        lit::BYTE_STR_RAW => format!("br{hashes}\"{symbol}\"{hashes}"),
        lit::C_STR => format!("c\"{symbol}\""),
        lit::C_STR_RAW => format!("cr{hashes}\"{symbol}\"{hashes}"),
        _ => symbol.to_string(),
    };
    quoted + suffix.unwrap_or("")
}

/// The flat tree of `stream`, each token with a span of its own (0, 1, 2,
/// ... in order of flattening, a group's delimiters one), the whole under
/// an invisible group at `call_site`; and the count of spans given.
pub fn flatten(stream: &TokenStream, call_site: u32) -> (FlatTree, u32) {
    let mut flat = FlatTree::default();
    let mut strings = std::collections::HashMap::new();
    let mut intern = |flat: &mut FlatTree, text: String| -> u32 {
        *strings.entry(text).or_insert_with_key(|text| {
            flat.text.push(text.clone());
            (flat.text.len() - 1) as u32
        })
    };
    let mut spans = 0u32;
    let mut subtrees: Vec<[u32; 5]> = vec![[call_site, call_site, 0, 0, 0]];
    let mut work = std::collections::VecDeque::from([(0usize, stream.clone())]);
    while let Some((index, children)) = work.pop_front() {
        let children: Vec<TokenTree> = children.into_iter().collect();
        let first = flat.token_tree.len() as u32;
        subtrees[index][3] = first;
        subtrees[index][4] = first + children.len() as u32;
        for tree in children {
            let span = spans;
            spans += 1;
            let entry = match tree {
                TokenTree::Group(group) => {
                    let sub = subtrees.len();
                    subtrees.push([span, span, delimiter_kind(group.delimiter()), 0, 0]);
                    work.push_back((sub, group.stream()));
                    (sub as u32) << 2 | TAG_SUBTREE
                }
                TokenTree::Ident(ident) => {
                    let name = ident.to_string();
                    let (raw, name) = match name.strip_prefix("r#") {
                        Some(bare) => (1, bare.to_string()),
                        None => (0, name),
                    };
                    let at = (flat.ident.len() / 3) as u32;
                    let text = intern(&mut flat, name);
                    flat.ident.extend([span, text, raw]);
                    at << 2 | TAG_IDENT
                }
                TokenTree::Punct(punct) => {
                    let at = (flat.punct.len() / 3) as u32;
                    let joint = u32::from(punct.spacing() == Spacing::Joint);
                    flat.punct.extend([span, punct.as_char() as u32, joint]);
                    at << 2 | TAG_PUNCT
                }
                TokenTree::Literal(literal) => {
                    let repr = literal.to_string();
                    let (kind, symbol, suffix) = literal_parts(&repr);
                    let at = (flat.literal.len() / 4) as u32;
                    let text = intern(&mut flat, symbol.to_string());
                    let suffix = suffix.map_or(NO_SUFFIX, |s| intern(&mut flat, s.to_string()));
                    flat.literal.extend([span, text, kind, suffix]);
                    at << 2 | TAG_LITERAL
                }
            };
            flat.token_tree.push(entry);
        }
    }
    flat.subtree = subtrees.into_iter().flatten().collect();
    (flat, spans)
}

/// One token of a flat tree, depth first.
#[derive(Debug, Clone, PartialEq, Eq)]
pub enum Token {
    Open { delimiter: u32, span: u32 },
    Close { delimiter: u32 },
    Ident { text: String, span: u32 },
    Punct { char: char, joint: bool, span: u32 },
    Literal { text: String, span: u32 },
}

impl Token {
    pub fn span(&self) -> Option<u32> {
        match self {
            Token::Open { span, .. }
            | Token::Ident { span, .. }
            | Token::Punct { span, .. }
            | Token::Literal { span, .. } => Some(*span),
            Token::Close { .. } => None,
        }
    }

    pub fn is_ident(&self, name: &str) -> bool {
        matches!(self, Token::Ident { text, .. } if text == name)
    }

    pub fn is_punct(&self, c: char) -> bool {
        matches!(self, Token::Punct { char, .. } if *char == c)
    }
}

fn at<T: Copy>(array: &[T], index: usize) -> Result<T, Problem> {
    array.get(index).copied().ok_or_else(|| {
        failed(format!(
            "the server's token tree points past its arrays ({index})"
        ))
    })
}

/// The tokens of `flat` in order, depth first, with a stack of its own.
pub fn walk(flat: &FlatTree) -> Result<Vec<Token>, Problem> {
    let subtree = |index: usize| -> Result<[u32; 5], Problem> {
        let mut entry = [0; 5];
        for (k, value) in entry.iter_mut().enumerate() {
            *value = at(&flat.subtree, 5 * index + k)?;
        }
        Ok(entry)
    };
    let text = |index: u32| -> Result<String, Problem> {
        flat.text.get(index as usize).cloned().ok_or_else(|| {
            failed(format!(
                "the server's token tree names text {index}, past its strings"
            ))
        })
    };
    let mut tokens = Vec::new();
    let root = subtree(0)?;
    let mut stack = vec![(root, root[3])];
    while let Some((node, next)) = stack.last_mut() {
        if *next >= node[4] {
            let delimiter = node[2];
            stack.pop();
            if !stack.is_empty() {
                tokens.push(Token::Close { delimiter });
            }
            continue;
        }
        let entry = at(&flat.token_tree, *next as usize)?;
        *next += 1;
        let index = (entry >> 2) as usize;
        match entry & 3 {
            TAG_SUBTREE => {
                let child = subtree(index)?;
                tokens.push(Token::Open {
                    delimiter: child[2],
                    span: child[0],
                });
                stack.push((child, child[3]));
            }
            TAG_IDENT => {
                let span = at(&flat.ident, 3 * index)?;
                let name = text(at(&flat.ident, 3 * index + 1)?)?;
                let raw = at(&flat.ident, 3 * index + 2)? == 1;
                let text = if raw { format!("r#{name}") } else { name };
                tokens.push(Token::Ident { text, span });
            }
            TAG_PUNCT => {
                let span = at(&flat.punct, 3 * index)?;
                let char = char::from_u32(at(&flat.punct, 3 * index + 1)?).unwrap_or('\u{FFFD}');
                let joint = at(&flat.punct, 3 * index + 2)? == 1;
                tokens.push(Token::Punct { char, joint, span });
            }
            _ => {
                let span = at(&flat.literal, 4 * index)?;
                let symbol = text(at(&flat.literal, 4 * index + 1)?)?;
                let kind = at(&flat.literal, 4 * index + 2)?;
                let suffix = match at(&flat.literal, 4 * index + 3)? {
                    NO_SUFFIX => None,
                    suffix => Some(text(suffix)?),
                };
                let text = literal_text(kind, &symbol, suffix.as_deref());
                tokens.push(Token::Literal { text, span });
            }
        }
    }
    Ok(tokens)
}

/// Tokens as text, one space between two unless a punct is joint to the
/// next.
pub fn render(tokens: &[Token]) -> String {
    let mut out = String::new();
    let mut glue = false;
    let mut punct = [0; 4];
    for token in tokens {
        let piece: &str = match token {
            Token::Open { delimiter, .. } => ["", "(", "{", "["][*delimiter as usize % 4],
            Token::Close { delimiter } => ["", ")", "}", "]"][*delimiter as usize % 4],
            Token::Ident { text, .. } | Token::Literal { text, .. } => text,
            Token::Punct { char, .. } => char.encode_utf8(&mut punct),
        };
        if !out.is_empty() && !glue && !piece.is_empty() {
            out.push(' ');
        }
        out.push_str(piece);
        glue = matches!(token, Token::Punct { joint: true, .. });
    }
    out
}

/// What became of one expansion.
pub enum Expansion {
    Tokens(FlatTree),
    /// The server's error: the derive panicked (aborted).
    Abort(String),
}

pub struct Server {
    child: Child,
    stdin: ChildStdin,
    stdout: BufReader<ChildStdout>,
    stderr: File,
}

/// The toolchain's server: the one that can load what its rustc builds.
pub fn executable(sysroot: &Path) -> PathBuf {
    sysroot.join("libexec/rust-analyzer-proc-macro-srv")
}

impl Server {
    /// Starts the server, its stderr kept in `stderr_file`, and checks that
    /// it speaks a version this driver knows; a server that speaks
    /// another is a miss that names the version.
    pub fn start(executable: &Path, stderr_file: &Path) -> Result<(Self, u64), Problem> {
        if !executable.is_file() {
            return Err(missing(format!(
                "{} not found: rustup component add rust-analyzer",
                executable.display()
            )));
        }
        let stderr = File::options()
            .create(true)
            .truncate(true)
            .read(true)
            .write(true)
            .open(stderr_file)?;
        let mut child = Command::new(executable)
            .env("RUST_ANALYZER_INTERNALS_DO_NOT_USE", "this_is_unstable")
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .stderr(stderr.try_clone()?)
            .spawn()
            .map_err(|error| failed(format!("cannot start {}: {error}", executable.display())))?;
        let mut server = Server {
            stdin: child.stdin.take().expect("piped"),
            stdout: BufReader::new(child.stdout.take().expect("piped")),
            child,
            stderr,
        };
        let answer = server.request(&json!({"ApiVersionCheck": {}}))?;
        let version = answer["ApiVersionCheck"].as_u64().ok_or_else(|| {
            failed(format!(
                "no version in the server's answer: {}",
                short(&answer)
            ))
        })?;
        if !KNOWN_VERSIONS.contains(&version) {
            let known: Vec<String> = KNOWN_VERSIONS.iter().map(u64::to_string).collect();
            return Err(missing(format!(
                "a driver for protocol version {version}: {} speaks it, this driver speaks {}",
                executable.display(),
                known.join(", ")
            )));
        }
        Ok((server, version))
    }

    pub fn request(&mut self, message: &Value) -> Result<Value, Problem> {
        let mut line = message.to_string();
        line.push('\n');
        self.stdin
            .write_all(line.as_bytes())
            .and_then(|()| self.stdin.flush())
            .map_err(|error| {
                failed(format!(
                    "the server took no request: {error}; {}",
                    self.died()
                ))
            })?;
        let mut answer = String::new();
        if self.stdout.read_line(&mut answer)? == 0 {
            return Err(failed(self.died()));
        }
        let mut reader = serde_json::Deserializer::from_str(&answer);
        // The answer is flat, but an error's message may nest; no limit is
        // reached by a token tree's arrays.
        Value::deserialize(&mut reader).map_err(|_| {
            failed(format!(
                "not a protocol answer on the server's stdout: {:?}",
                answer.chars().take(200).collect::<String>()
            ))
        })
    }

    fn died(&mut self) -> String {
        let status = self.child.wait().map(|s| s.to_string()).unwrap_or_default();
        format!("the server died ({status}); stderr: {}", self.stderr_text())
    }

    /// What the server wrote to its stderr so far.
    pub fn stderr_text(&mut self) -> String {
        let mut text = String::new();
        if self.stderr.rewind().is_ok() {
            let _ = self.stderr.read_to_string(&mut text);
        }
        text
    }

    /// The server's resident memory in KiB, from /proc.
    pub fn resident_kib(&self) -> u64 {
        let status = std::fs::read_to_string(format!("/proc/{}/status", self.child.id()));
        status
            .ok()
            .and_then(|status| {
                let line = status.lines().find(|line| line.starts_with("VmRSS:"))?;
                line.split_whitespace().nth(1)?.parse().ok()
            })
            .unwrap_or(0)
    }

    /// Fails unless the server loads `lib` and lists the derive in it.
    pub fn list_derive(&mut self, lib: &Path) -> Result<(), Problem> {
        let answer = self.request(&json!({"ListMacros": {"dylib_path": lib}}))?;
        let listed = answer["ListMacros"]["Ok"]
            .as_array()
            .is_some_and(|macros| macros.contains(&json!(["Display", "CustomDerive"])));
        if listed {
            Ok(())
        } else {
            Err(failed(format!(
                "the server does not list the derive in {}: {}",
                lib.display(),
                short(&answer)
            )))
        }
    }

    /// Expands the derive over `body` with the definition, call and mixed
    /// sites as given, in the span mode the server is set to; with the
    /// answer's span table, which only the span mode fills.
    pub fn expand(
        &mut self,
        lib: &Path,
        body: &FlatTree,
        sites: [u32; 3],
        span_data_table: &[u32],
    ) -> Result<(Expansion, Value), Problem> {
        let [def_site, call_site, mixed_site] = sites;
        let answer = self.request(&json!({"ExpandMacro": {
            "lib": lib, "env": [], "current_dir": null, "macro_body": body,
            "macro_name": "Display", "attributes": null,
            "has_global_spans": {"def_site": def_site, "call_site": call_site, "mixed_site": mixed_site},
            "span_data_table": span_data_table,
        }}))?;
        let result = answer
            .get("ExpandMacro")
            .or_else(|| answer.get("ExpandMacroExtended"))
            .ok_or_else(|| failed(format!("unexpected answer: {}", short(&answer))))?;
        if let Some(message) = result.get("Err") {
            let text = message
                .as_str()
                .map_or_else(|| message.to_string(), String::from);
            return Ok((Expansion::Abort(text), Value::Null));
        }
        let ok = &result["Ok"];
        let tree = ok.get("tree").unwrap_or(ok);
        let flat = FlatTree::deserialize(tree).map_err(|error| {
            failed(format!(
                "not a token tree in the answer ({error}): {}",
                short(&answer)
            ))
        })?;
        Ok((
            Expansion::Tokens(flat),
            ok.get("span_data_table").cloned().unwrap_or(Value::Null),
        ))
    }

    pub fn close(mut self) {
        drop(self.stdin);
        let _ = self.child.wait();
    }
}

/// The start of a JSON value, for a message.
pub fn short(value: &Value) -> String {
    value.to_string().chars().take(300).collect()
}

/// The items of `stream` that a derive could be given: from their first
/// attribute or keyword to their body, or `;`.
pub fn items(stream: &TokenStream) -> Vec<TokenStream> {
    let mut found = Vec::new();
    let mut current = Vec::new();
    let mut keyword = false;
    for tree in stream.clone() {
        let end = match &tree {
            TokenTree::Ident(ident) => {
                keyword |= ["struct", "enum", "union"].iter().any(|k| ident == k);
                false
            }
            TokenTree::Punct(punct) => punct.as_char() == ';',
            TokenTree::Group(group) => group.delimiter() == Delimiter::Brace,
            TokenTree::Literal(_) => false,
        };
        current.push(tree);
        if end {
            if keyword {
                found.push(current.drain(..).collect());
            }
            current.clear();
            keyword = false;
        }
    }
    found
}

/// Expands every struct, enum and union item of the Rust `files` in the
/// active toolchain's server and writes each answer to `out`, one line of
/// tokens each (text, spacing, delimiters and spans), to compare two builds
/// of the bridge; returns how many it wrote.
pub fn dump(lib: &Path, out: &Path, files: &[PathBuf]) -> Result<usize, Problem> {
    let sysroot = Command::new("rustc")
        .args(["--print", "sysroot"])
        .output()
        .map_err(|error| failed(format!("cannot run rustc: {error}")))?;
    let sysroot = PathBuf::from(String::from_utf8_lossy(&sysroot.stdout).trim());
    let lib = lib.canonicalize()?;
    let (mut server, _) = Server::start(&executable(&sysroot), &out.with_extension("stderr"))?;
    let mut sink = std::io::BufWriter::new(File::create(out)?);
    let mut count = 0;
    for path in files {
        let source = std::fs::read_to_string(path)?;
        for item in items(&lex(&source)?) {
            let (body, _) = flatten(&item, CALL_SITE);
            let sites = [CALL_SITE, CALL_SITE, CALL_SITE + 1];
            match server.expand(&lib, &body, sites, &[])?.0 {
                Expansion::Tokens(flat) => writeln!(sink, "tokens\t{:?}", walk(&flat)?)?,
                Expansion::Abort(message) => writeln!(sink, "abort\t{message:?}")?,
            }
            count += 1;
        }
    }
    sink.flush()?;
    server.close();
    Ok(count)
}

#[cfg(test)]
mod tests {
    use super::{flatten, lex, literal_parts, literal_text, render, walk};

    #[test]
    fn literals_in_their_parts_and_back() {
        for (text, kind, symbol, suffix) in [
            ("\"a \\\" b\"", 5, "a \\\" b", None),
            ("r##\"x\"#\"##", 6 | 2 << 8, "x\"#", None),
            ("b\"by\"", 7, "by", None),
            ("br#\"b\"#", 8 | 1 << 8, "b", None),
            ("c\"c\"", 9, "c", None),
            ("b'x'", 1, "x", None),
            ("'\\n'", 2, "\\n", None),
            ("42", 3, "42", None),
            ("7u8", 3, "7", Some("u8")),
            ("0x1f32", 3, "0x1f32", None),
            ("0xffi64", 3, "0xff", Some("i64")),
            ("1.5", 4, "1.5", None),
            ("2e3", 4, "2e3", None),
            ("1f64", 3, "1", Some("f64")),
        ] {
            assert_eq!(literal_parts(text), (kind, symbol, suffix), "{text}");
            assert_eq!(literal_text(kind, symbol, suffix), text);
        }
    }

    #[test]
    fn a_tree_flattened_and_walked_back() {
        let source = "/// doc {x}\nstruct S<'a> { x: (r#u8, [0; 2]), y: &'a str }";
        let (flat, spans) = flatten(&lex(source).unwrap(), 99);
        let tokens = walk(&flat).unwrap();
        assert_eq!(
            render(&tokens),
            "# [ doc = \" doc {x}\" ] struct S <'a > { x : ( r#u8 , [ 0 ; 2 ] ) , y : &'a str }"
        );
        // Every token a span of its own, a group's two delimiters one.
        let mut seen: Vec<u32> = tokens.iter().filter_map(|t| t.span()).collect();
        seen.sort_unstable();
        assert_eq!(seen, (0..spans).collect::<Vec<_>>());
        assert_eq!(&flat.subtree[..3], &[99, 99, 0]);
    }

    #[test]
    fn deep_nesting_without_recursion() {
        let depth = 50_000;
        let source = format!(
            "struct S {{ a: {}u8{} }}",
            "(".repeat(depth),
            ")".repeat(depth)
        );
        let (flat, _) = flatten(&lex(&source).unwrap(), 0);
        let tokens = walk(&flat).unwrap();
        assert_eq!(tokens.len(), 7 + 2 * depth);
    }
}
