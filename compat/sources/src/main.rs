use std::error::Error;
use std::{fs, io};

use lorewrit::Display;

/// Errors of a settings loader: lorewrit writes `Display`, thiserror
/// writes `Error` with its `source()` and the `From` conversion.
#[derive(Debug, Display, thiserror::Error)]
pub enum SettingsError {
    /// cannot read the settings
    Io(#[from] io::Error),
    /// line {line}: `{text}` is not a number
    Number {
        line: usize,
        text: String,
        #[source]
        cause: std::num::ParseIntError,
    },
    /// the settings are empty
    Empty,
}

fn parse(text: &str) -> Result<Vec<u32>, SettingsError> {
    let numbers = text
        .lines()
        .enumerate()
        .map(|(index, line)| {
            line.trim().parse().map_err(|cause| SettingsError::Number {
                line: index + 1,
                text: line.to_string(),
                cause,
            })
        })
        .collect::<Result<Vec<u32>, _>>()?;
    if numbers.is_empty() {
        return Err(SettingsError::Empty);
    }
    Ok(numbers)
}

fn load(path: &str) -> Result<Vec<u32>, SettingsError> {
    // `?` converts the io::Error through the `From` that `#[from]` derives.
    let text = fs::read_to_string(path)?;
    parse(&text)
}

/// Prints the error and each of its sources.
fn report(error: &dyn Error) {
    println!("error: {error}");
    let mut source = error.source();
    while let Some(cause) = source {
        println!("  caused by: {cause}");
        source = cause.source();
    }
}

fn main() {
    for result in [parse("8080\nfour\n"), parse(""), load("/nonexistent/settings")] {
        if let Err(error) = result {
            report(&error);
        }
    }
}
