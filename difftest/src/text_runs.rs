//! The bridge's check of `LW_OP_TEXT` runs, fuzzed with a fixed seed: every
//! run it lets through must lex in one `from_str` into identifiers,
//! punctuation and groups only, with the tokens and spacing that abi.h
//! promises, and every run whose delimiters do not balance must be refused.
//! Runs are random strings, runs in the form the core writes, and mutations
//! of those.

use proc_macro2::{Delimiter, Spacing, TokenStream, TokenTree};
use std::str::FromStr;

use crate::bridge::is_plain_text;

/// splitmix64: small, and the same sequence everywhere.
struct Rng(u64);

impl Rng {
    fn next(&mut self) -> u64 {
        self.0 = self.0.wrapping_add(0x9E37_79B9_7F4A_7C15);
        let mut z = self.0;
        z = (z ^ (z >> 30)).wrapping_mul(0xBF58_476D_1CE4_E5B9);
        z = (z ^ (z >> 27)).wrapping_mul(0x94D0_49BB_1331_11EB);
        z ^ (z >> 31)
    }
    fn below(&mut self, n: usize) -> usize {
        (self.next() % n as u64) as usize
    }
    fn pick<T: Copy>(&mut self, items: &[T]) -> T {
        items[self.below(items.len())]
    }
}

/// The punctuation abi.h allows in a run.
const PUNCTS: &[u8] = b"!#&*+,-.:;<=>?";

/// A token as abi.h describes the lexing of a run, delimiters as their own
/// entries.
#[derive(Debug, PartialEq, Eq, Clone)]
enum Token {
    Ident(String),
    Punct(char, bool),
    Open(char),
    Close,
}

/// What abi.h says a run lexes into: words of letters, digits and `_` are
/// identifiers, each punctuation character is a punct, joint when another
/// punctuation character follows it directly, and spaces only separate.
fn expected_tokens(run: &str) -> Vec<Token> {
    let bytes = run.as_bytes();
    let mut tokens = Vec::new();
    let mut i = 0;
    while i < bytes.len() {
        let byte = bytes[i];
        if byte.is_ascii_alphanumeric() || byte == b'_' {
            let start = i;
            while i < bytes.len() && (bytes[i].is_ascii_alphanumeric() || bytes[i] == b'_') {
                i += 1;
            }
            tokens.push(Token::Ident(run[start..i].to_owned()));
            continue;
        }
        match byte {
            b' ' => {}
            b'(' | b'[' | b'{' => tokens.push(Token::Open(char::from(byte))),
            b')' | b']' | b'}' => tokens.push(Token::Close),
            _ => {
                let joint = bytes.get(i + 1).is_some_and(|next| PUNCTS.contains(next));
                tokens.push(Token::Punct(char::from(byte), joint));
            }
        }
        i += 1;
    }
    tokens
}

/// The lexed trees in the same form; `None` if any tree is a literal or an
/// undelimited group, which a run can never hold.
fn lexed_tokens(stream: TokenStream, out: &mut Vec<Token>) -> Option<()> {
    for tree in stream {
        match tree {
            TokenTree::Ident(ident) => out.push(Token::Ident(ident.to_string())),
            TokenTree::Punct(punct) => {
                out.push(Token::Punct(punct.as_char(), punct.spacing() == Spacing::Joint))
            }
            TokenTree::Group(group) => {
                let open = match group.delimiter() {
                    Delimiter::Parenthesis => '(',
                    Delimiter::Bracket => '[',
                    Delimiter::Brace => '{',
                    Delimiter::None => return None,
                };
                out.push(Token::Open(open));
                lexed_tokens(group.stream(), out)?;
                out.push(Token::Close);
            }
            TokenTree::Literal(_) => return None,
        }
    }
    Some(())
}

/// Whether the run's delimiters pair up, ignoring everything else.
fn balanced(run: &str) -> bool {
    let mut open = Vec::new();
    for byte in run.bytes() {
        match byte {
            b'(' => open.push(b')'),
            b'[' => open.push(b']'),
            b'{' => open.push(b'}'),
            b')' | b']' | b'}' if open.pop() != Some(byte) => return false,
            _ => {}
        }
    }
    open.is_empty()
}

#[derive(Default)]
struct Seen {
    runs: usize,
    accepted: usize,
    unbalanced: usize,
}

/// Checks one run; a failure names it.
fn check(run: &str, seen: &mut Seen) {
    seen.runs += 1;
    if !balanced(run) {
        seen.unbalanced += 1;
        assert!(!is_plain_text(run), "accepted an unbalanced run: {run:?}");
        return;
    }
    if !is_plain_text(run) {
        return;
    }
    seen.accepted += 1;
    let stream = TokenStream::from_str(run)
        .unwrap_or_else(|error| panic!("accepted a run that does not lex: {run:?}: {error}"));
    let mut tokens = Vec::new();
    assert!(
        lexed_tokens(stream.clone(), &mut tokens).is_some(),
        "accepted a run that lexes into a literal: {run:?} -> {stream}"
    );
    assert_eq!(tokens, expected_tokens(run), "lexed otherwise than abi.h says: {run:?}");
    // Printed and lexed again, the stream is the same: nothing in it depends
    // on how the run was spaced beyond what the tokens keep.
    let printed = stream.to_string();
    let again = TokenStream::from_str(&printed).unwrap_or_else(|error| {
        panic!("{run:?} prints as {printed:?}, which does not lex: {error}")
    });
    let mut relexed = Vec::new();
    assert!(lexed_tokens(again, &mut relexed).is_some());
    assert_eq!(relexed, tokens, "{run:?} prints as {printed:?}, which lexes otherwise");
}

/// Characters a random run is drawn from: mostly what a run may hold, and
/// the near misses (digits, quotes, comment and lifetime starts, other
/// punctuation, white space other than the space, non-ASCII).
const ALPHABET: &str =
    "abrcxZ__  07!##&*+,-.::;<=>?()[]{}'\"/\\$@|%^~`\n\t\r\0\u{e9}\u{a0}\u{1F600}";

fn random_char(rng: &mut Rng) -> char {
    let chars: Vec<char> = ALPHABET.chars().collect();
    rng.pick(&chars)
}

fn random_run(rng: &mut Rng) -> String {
    (0..rng.below(24)).map(|_| random_char(rng)).collect()
}

/// A run in the form the core writes: words, punctuation, spaces and
/// balanced groups, with `#` never right after a word.
fn valid_run(rng: &mut Rng, depth: usize, out: &mut String) {
    for _ in 0..rng.below(8) {
        let after_word = out.bytes().last().is_some_and(|b| b.is_ascii_alphanumeric() || b == b'_');
        match rng.below(10) {
            0..=3 => {
                out.push(rng.pick(&['a', 'z', 'S', '_', 'r', 'b', 'c']));
                for _ in 0..rng.below(4) {
                    out.push(rng.pick(&['e', '1', '0', '_', 'Q']));
                }
            }
            4..=6 => {
                let punct = char::from(rng.pick(PUNCTS));
                if punct == '#' && after_word {
                    out.push(' ');
                }
                out.push(punct);
            }
            7 => out.push(' '),
            _ if depth < 4 => {
                let (open, close) = rng.pick(&[('(', ')'), ('[', ']'), ('{', '}')]);
                out.push(open);
                valid_run(rng, depth + 1, out);
                out.push(close);
            }
            _ => {}
        }
    }
}

/// One edit of a run: a character inserted, removed, replaced or moved, or
/// a piece doubled.
fn mutate(rng: &mut Rng, run: &str) -> String {
    let mut chars: Vec<char> = run.chars().collect();
    let at = rng.below(chars.len() + 1);
    match rng.below(5) {
        0 => chars.insert(at, random_char(rng)),
        1 if at < chars.len() => {
            chars.remove(at);
        }
        2 if at < chars.len() => chars[at] = random_char(rng),
        3 if at < chars.len() => {
            let to = rng.below(chars.len());
            chars.swap(at, to);
        }
        _ => {
            let end = (at + rng.below(6)).min(chars.len());
            let piece: Vec<char> = chars[at..end].to_vec();
            let to = rng.below(chars.len() + 1);
            chars.splice(to..to, piece);
        }
    }
    chars.into_iter().collect()
}

#[test]
fn the_bridge_accepts_only_runs_that_lex_as_abi_h_says() {
    let mut rng = Rng(0x6C6F_7265_7772_6974);
    let mut seen = Seen::default();
    for _ in 0..20_000 {
        check(&random_run(&mut rng), &mut seen);
    }
    // Arbitrary bytes too, through the lossy decoding a caller would need.
    for _ in 0..5_000 {
        let bytes: Vec<u8> = (0..rng.below(16)).map(|_| rng.next() as u8).collect();
        check(&String::from_utf8_lossy(&bytes), &mut seen);
    }
    let mut valid = 0;
    for _ in 0..10_000 {
        let mut run = String::new();
        valid_run(&mut rng, 0, &mut run);
        // The core never starts a run with a shebang's `#!`.
        if run.starts_with("#!") {
            run.insert_str(0, "a ");
        }
        assert!(is_plain_text(&run), "refused a run in the form the core writes: {run:?}");
        check(&run, &mut seen);
        valid += 1;
        let mut mutated = run;
        for _ in 0..4 {
            mutated = mutate(&mut rng, &mutated);
            check(&mutated, &mut seen);
        }
    }
    // proc_macro2 lexes these, but the compiler drops the line as a shebang.
    for run in ["#! a", "#!a", "#!{}", "#!"] {
        assert!(!is_plain_text(run), "accepted a shebang line: {run:?}");
    }
    // Every property above was exercised, many times over.
    assert!(seen.accepted > valid + 5_000, "too few accepted runs: {}", seen.accepted);
    assert!(seen.unbalanced > 10_000, "too few unbalanced runs: {}", seen.unbalanced);
    assert!(seen.runs - seen.accepted - seen.unbalanced > 10_000, "too few other refusals");
}
