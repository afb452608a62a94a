//! Asks the compiler whether it parses an item: the item is compiled under
//! `#[cfg(any())]`, which the compiler parses in full and then drops before
//! any later check, so a success means exactly "this is a Rust item".

use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};

static PROBES: AtomicUsize = AtomicUsize::new(0);

/// The compiler's verdict on an item.
pub enum Verdict {
    Parses,
    /// It parses, but only with unstable features enabled.
    FeatureGated(String),
    Rejects(String),
}

/// The compiler's verdict on `source` as an item; `None` when the compiler
/// cannot be run.
pub fn parses_item(source: &str) -> Option<Verdict> {
    let dir = std::env::temp_dir().join(format!(
        "lorewrit-difftest-{}-{}",
        std::process::id(),
        PROBES.fetch_add(1, Ordering::Relaxed)
    ));
    std::fs::create_dir_all(&dir).ok()?;
    let file = dir.join("probe.rs");
    let text = format!("#![allow(warnings)]\n#[cfg(any())]\n{source}\n");
    let verdict = std::fs::write(&file, text).ok().and_then(|()| {
        let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
        Command::new(rustc)
            .args(["--edition", "2021", "--crate-type", "lib", "--emit", "metadata", "--out-dir"])
            .arg(&dir)
            .arg(&file)
            .output()
            .ok()
    });
    let _ = std::fs::remove_dir_all(&dir);
    let output = verdict?;
    if output.status.success() {
        return Some(Verdict::Parses);
    }
    let stderr = String::from_utf8_lossy(&output.stderr);
    let errors: Vec<&str> = stderr
        .lines()
        .filter(|line| line.starts_with("error") && !line.starts_with("error: aborting"))
        .collect();
    // Unstable syntax is gated even where it is configured out, but with
    // the feature enabled the same item parses and reaches a derive.
    if !errors.is_empty() && errors.iter().all(|line| line.starts_with("error[E0658]")) {
        return Some(Verdict::FeatureGated(errors.join("; ")));
    }
    Some(Verdict::Rejects(errors.first().copied().unwrap_or("error").to_owned()))
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn tells_items_from_non_items_and_unstable_syntax() {
        let Some(verdict) = parses_item("struct S<T: Fn() -> u8>(T);") else {
            eprintln!("no rustc to ask: skipped");
            return;
        };
        assert!(matches!(verdict, Verdict::Parses));
        assert!(matches!(parses_item("struct S<T"), Some(Verdict::Rejects(_))));
        assert!(matches!(parses_item("struct S { a: u8 = 3 }"), Some(Verdict::FeatureGated(_))));
    }
}
