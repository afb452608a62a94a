//! A tokenizer's errors, with the position of each problem. The position is a
//! displayed type of its own, and format specifiers line the messages up.
//!
//! Run with `cargo run --example parser`.

use lorewrit::Display;

/// {line}:{column}
#[derive(Debug, Clone, Copy, PartialEq, Eq, Display)]
pub struct Position {
    line: usize,
    column: usize,
}

#[derive(Debug, Display)]
pub enum ParseError {
    /// {at}: unexpected character {found:?}
    Unexpected { at: Position, found: char },
    /// {0}: string is never closed
    Unterminated(Position),
    /// {at}: number `{text}` does not fit in {bits} bits
    Overflow {
        at: Position,
        text: String,
        bits: u32,
    },
}

#[derive(Debug)]
pub enum Token {
    Number(u32),
    Word(String),
    Text(String),
}

/// Splits `source` into numbers, words and double-quoted strings.
///
/// # Errors
///
/// The first character, string or number that does not make a token.
pub fn tokenize(source: &str) -> Result<Vec<Token>, ParseError> {
    let mut tokens = Vec::new();
    let mut chars = source.chars().peekable();
    let (mut line, mut column) = (1, 1);
    while let Some(&c) = chars.peek() {
        let at = Position { line, column };
        let mut take = |chars: &mut std::iter::Peekable<std::str::Chars>| {
            let c = chars.next();
            if c == Some('\n') {
                line += 1;
                column = 1;
            } else {
                column += 1;
            }
            c
        };
        if c.is_whitespace() {
            take(&mut chars);
        } else if c.is_ascii_digit() {
            let mut text = String::new();
            while chars.peek().is_some_and(char::is_ascii_digit) {
                text.extend(take(&mut chars));
            }
            let value = text.parse().map_err(|_| ParseError::Overflow { at, text, bits: 32 })?;
            tokens.push(Token::Number(value));
        } else if c.is_alphabetic() {
            let mut word = String::new();
            while chars.peek().is_some_and(|c| c.is_alphanumeric()) {
                word.extend(take(&mut chars));
            }
            tokens.push(Token::Word(word));
        } else if c == '"' {
            take(&mut chars);
            let mut text = String::new();
            loop {
                match take(&mut chars) {
                    Some('"') => break,
                    Some(c) => text.push(c),
                    None => return Err(ParseError::Unterminated(at)),
                }
            }
            tokens.push(Token::Text(text));
        } else {
            return Err(ParseError::Unexpected { at, found: c });
        }
    }
    Ok(tokens)
}

fn main() {
    let sources = [
        "width 80\nheight 24",
        "name \"lorewrit\"\nsize 12 # bytes",
        "title \"unfinished\nnext 1",
        "limit 99999999999",
    ];
    for source in sources {
        match tokenize(source) {
            Ok(tokens) => println!("ok:    {} tokens", tokens.len()),
            Err(error) => println!("error: {error}"),
        }
    }
}
