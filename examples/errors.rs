//! The error type of a small configuration loader: named and tuple variants,
//! a wrapped `io::Error` that is left to `source()`, and an override for a
//! variant whose documentation says more than its message should.
//!
//! Run with `cargo run --example errors`.

use std::error::Error;
use std::io;

use lorewrit::Display;

/// Everything that can go wrong while loading a configuration.
#[derive(Debug, Display)]
pub enum ConfigError {
    /// cannot read `{path}`
    Read { path: String, source: io::Error },
    /// line {0}: expected `key = value`, found {1:?}
    Syntax(usize, String),
    /// line {line}: unknown key `{key}` in section [{section}]
    UnknownKey {
        line: usize,
        section: String,
        key: String,
    },
    /// A value outside the range the key accepts.
    ///
    /// The bounds are inclusive.
    #[lorewrit("`{key}` must be between {min} and {max}, found {found}")]
    OutOfRange {
        key: &'static str,
        min: i64,
        max: i64,
        found: i64,
    },
    /// the configuration is empty
    Empty,
}

impl Error for ConfigError {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        match self {
            ConfigError::Read { source, .. } => Some(source),
            _ => None,
        }
    }
}

const KNOWN_KEYS: [&str; 2] = ["port", "workers"];

/// Parses `key = value` lines of the `[server]` section.
fn load(path: &str, text: Option<&str>) -> Result<Vec<(String, i64)>, ConfigError> {
    let text = text.ok_or_else(|| ConfigError::Read {
        path: path.to_owned(),
        source: io::Error::new(io::ErrorKind::NotFound, "no such file or directory"),
    })?;
    let mut entries = Vec::new();
    for (index, line) in text.lines().enumerate() {
        let line_number = index + 1;
        let line = line.trim();
        if line.is_empty() || line == "[server]" {
            continue;
        }
        let (key, value) = line
            .split_once('=')
            .ok_or_else(|| ConfigError::Syntax(line_number, line.to_owned()))?;
        let key = key.trim();
        if !KNOWN_KEYS.contains(&key) {
            return Err(ConfigError::UnknownKey {
                line: line_number,
                section: "server".to_owned(),
                key: key.to_owned(),
            });
        }
        let value: i64 = value
            .trim()
            .parse()
            .map_err(|_| ConfigError::Syntax(line_number, line.to_owned()))?;
        if key == "workers" && !(1..=64).contains(&value) {
            return Err(ConfigError::OutOfRange { key: "workers", min: 1, max: 64, found: value });
        }
        entries.push((key.to_owned(), value));
    }
    if entries.is_empty() {
        return Err(ConfigError::Empty);
    }
    Ok(entries)
}

fn main() {
    let attempts = [
        ("missing.toml", None),
        ("typo.toml", Some("[server]\nport 8080")),
        ("unknown.toml", Some("[server]\nport = 8080\nthreads = 4")),
        ("range.toml", Some("[server]\nworkers = 500")),
        ("empty.toml", Some("\n[server]\n")),
        ("good.toml", Some("[server]\nport = 8080\nworkers = 8")),
    ];
    for (path, text) in attempts {
        match load(path, text) {
            Ok(entries) => println!("loaded {path}: {entries:?}"),
            Err(error) => {
                print!("error: {error}");
                // The cause is not part of the message; it is reached through
                // `source()`, the way error reporters expect.
                if let Some(source) = error.source() {
                    print!(": {source}");
                }
                println!();
            }
        }
    }
}
