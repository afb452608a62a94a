//! The one reader of cargo's JSON messages (`--message-format=json`): what
//! the compiler reported, and what a build script printed and where its
//! output went. Cargo says both on every version; the layout of its target
//! directory is its own to change.

use std::path::PathBuf;

use cargo_metadata::diagnostic::{Diagnostic, DiagnosticSpan};
use cargo_metadata::{BuildScript, Message};

use crate::check::{failed, Problem};

/// Every message in cargo's output; lines that are no message (a test
/// binary's own output, say) are left out.
pub fn messages(stdout: &str) -> Vec<Message> {
    Message::parse_stream(stdout.as_bytes())
        .filter_map(Result::ok)
        .collect()
}

/// The compiler's diagnostics among the messages, in order.
pub fn diagnostics(messages: &[Message]) -> impl Iterator<Item = &Diagnostic> {
    messages.iter().filter_map(|message| match message {
        Message::CompilerMessage(message) => Some(&message.message),
        _ => None,
    })
}

/// The files cargo reports it built for the target named `target` (a
/// library's `.rlib`, a proc macro's shared library), fresh or not.
pub fn artifact_files<'a>(messages: &'a [Message], target: &str) -> Vec<&'a str> {
    messages
        .iter()
        .filter_map(|message| match message {
            Message::CompilerArtifact(artifact) if artifact.target.name == target => {
                Some(artifact.filenames.iter().map(|file| file.as_str()))
            }
            _ => None,
        })
        .flatten()
        .collect()
}

/// The span a diagnostic is reported at.
pub fn primary_span(diagnostic: &Diagnostic) -> Option<&DiagnosticSpan> {
    diagnostic.spans.iter().find(|span| span.is_primary)
}

/// The run of `package`'s build script among the messages: its link lines
/// and `OUT_DIR`. A build that reran nothing still reports it.
pub fn build_script_of<'a>(
    messages: &'a [Message],
    package: &str,
) -> Result<&'a BuildScript, Problem> {
    let mut runs = messages.iter().filter_map(|message| match message {
        Message::BuildScriptExecuted(script)
            if package_name(&script.package_id.repr) == package =>
        {
            Some(script)
        }
        _ => None,
    });
    match (runs.next(), runs.next()) {
        (Some(script), None) => Ok(script),
        (None, _) => Err(failed(format!(
            "cargo's messages report no build script run of {package}"
        ))),
        (Some(_), Some(_)) => Err(failed(format!(
            "cargo's messages report {package}'s build script twice"
        ))),
    }
}

/// The program cargo built for the binary target `name` among the
/// messages.
pub fn executable_of(messages: &[Message], name: &str) -> Result<PathBuf, Problem> {
    messages
        .iter()
        .find_map(|message| match message {
            Message::CompilerArtifact(artifact) if artifact.target.name == name => {
                artifact.executable.clone()
            }
            _ => None,
        })
        .map(PathBuf::from)
        .ok_or_else(|| failed(format!("cargo's messages name no program built for {name}")))
}

/// The package's name in a package id, in either of cargo's spellings:
/// `path+file:///…/lorewrit#0.1.0`, `path+file:///…#name@0.1.0` or the old
/// `lorewrit 0.1.0 (path+file:///…)`.
fn package_name(id: &str) -> &str {
    if let Some((_, fragment)) = id.rsplit_once('#') {
        return match fragment.split_once('@') {
            Some((name, _)) => name,
            // The name is the path's last segment.
            None => id[..id.len() - fragment.len() - 1]
                .rsplit('/')
                .next()
                .unwrap_or(id),
        };
    }
    id.split(' ').next().unwrap_or(id)
}

#[cfg(test)]
mod tests {
    use super::package_name;

    #[test]
    fn package_names_in_every_spelling() {
        for (id, name) in [
            ("path+file:///src/lorewrit#0.1.0", "lorewrit"),
            ("path+file:///src/compat/no_std#lorewrit@0.1.0", "lorewrit"),
            (
                "registry+https://github.com/rust-lang/crates.io-index#cc@1.2.3",
                "cc",
            ),
            ("lorewrit 0.1.0 (path+file:///src/lorewrit)", "lorewrit"),
        ] {
            assert_eq!(package_name(id), name, "{id}");
        }
    }
}
