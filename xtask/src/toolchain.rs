//! The toolchains a run uses besides the active one: the pinned toolchain,
//! whose wording the diagnostics' expected texts are, and rustup's newest
//! stable.

use std::path::Path;
use std::process::Command;

use crate::check::{failed, missing, Problem};

/// The pin, as rustup reads it: a toolchain file beside the tests that
/// compare the compiler's wording.
pub const PIN_FILE: &str = "tests/diagnostics/rust-toolchain.toml";

/// The toolchain the pin names (`channel = "1.95.0"`).
pub fn pinned(root: &Path) -> Result<String, Problem> {
    let path = root.join(PIN_FILE);
    let text = std::fs::read_to_string(&path)
        .map_err(|error| failed(format!("cannot read the pin {}: {error}", path.display())))?;
    text.lines()
        .find_map(|line| {
            let (key, value) = line.split_once('=')?;
            (key.trim() == "channel").then(|| value.trim().trim_matches('"').to_string())
        })
        .ok_or_else(|| failed(format!("{PIN_FILE} names no channel")))
}

/// `rustc -V` of a toolchain (`None`: the active one), or what is missing.
pub fn release(toolchain: Option<&str>) -> Result<String, Problem> {
    let mut command = Command::new("rustc");
    command.arg("-V");
    if let Some(toolchain) = toolchain {
        command.env("RUSTUP_TOOLCHAIN", toolchain);
    }
    match command.output() {
        Ok(output) if output.status.success() => {
            Ok(String::from_utf8_lossy(&output.stdout).trim().to_string())
        }
        _ => Err(match toolchain {
            Some(name) => missing(format!(
                "toolchain {name} not installed: rustup toolchain install {name}"
            )),
            None => failed("rustc -V failed"),
        }),
    }
}
