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

/// Whether `release` (`rustc 1.95.0 (…)`) is the release that a toolchain
/// named `name` should be. Only a name that is a version says which; a
/// toolchain of such a name can be another release where it is a link to
/// one, as some machines link their preinstalled release to `stable`.
pub fn is_release_of(release: &str, name: &str) -> bool {
    let version = name.split('-').next().unwrap_or(name);
    let is_version = version.split('.').count() == 3
        && version.split('.').all(|part| part.parse::<u32>().is_ok());
    !is_version || release.split_whitespace().nth(1) == Some(version)
}

#[cfg(test)]
mod tests {
    use super::is_release_of;

    #[test]
    fn a_versioned_toolchain_is_that_release() {
        assert!(is_release_of(
            "rustc 1.95.0 (59807616e 2026-04-14)",
            "1.95.0"
        ));
        assert!(is_release_of(
            "rustc 1.95.0 (59807616e 2026-04-14)",
            "1.95.0-x86_64-pc-windows-gnu"
        ));
        assert!(!is_release_of(
            "rustc 1.100.1 (20ddd0171 2026-11-25)",
            "1.95.0"
        ));
        assert!(is_release_of(
            "rustc 1.100.1 (20ddd0171 2026-11-25)",
            "stable"
        ));
    }
}
