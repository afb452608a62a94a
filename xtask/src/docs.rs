//! The crate's documentation as src/lib.rs writes it: the crate page in the
//! `//!` lines at its top, the derive's in the `///` comment on the derive.
//! Each is the markdown that rustdoc, and rust-analyzer's hover, read.

use std::path::Path;

use crate::check::{failed, Problem};

fn lib_rs(root: &Path) -> Result<String, Problem> {
    crate::files::read(&root.join("src/lib.rs"))
}

/// The derive's documentation: the `///` lines right above
/// `#[proc_macro_derive`, as markdown.
pub fn derive_docs(root: &Path) -> Result<String, Problem> {
    derive_docs_in(&lib_rs(root)?)
        .ok_or_else(|| failed("src/lib.rs has no doc comment on a #[proc_macro_derive]"))
}

/// The crate's documentation: the `//!` lines that open src/lib.rs, as
/// markdown. A page included with `#![doc = include_str!(..)]` is not
/// one: rust-analyzer shows no such page on hover.
pub fn crate_docs(root: &Path) -> Result<String, Problem> {
    crate_docs_in(&lib_rs(root)?).ok_or_else(|| {
        failed("the crate has no documentation: src/lib.rs does not open with `//!` lines")
    })
}

/// A doc comment's line without its marker and the one space after it, as
/// rustdoc strips them; `None` for any other line (`////` is no doc
/// comment).
fn doc_line<'a>(line: &'a str, marker: &str) -> Option<&'a str> {
    let rest = line.strip_prefix(marker)?;
    if rest.is_empty() {
        Some(rest)
    } else {
        rest.strip_prefix(' ')
    }
}

fn derive_docs_in(source: &str) -> Option<String> {
    let mut doc = String::new();
    for line in source.lines() {
        if let Some(text) = doc_line(line, "///") {
            doc.push_str(text);
            doc.push('\n');
            continue;
        }
        if line.starts_with("#[proc_macro_derive") {
            return (!doc.is_empty()).then_some(doc);
        }
        doc.clear();
    }
    None
}

fn crate_docs_in(source: &str) -> Option<String> {
    let doc: String = source
        .lines()
        .map_while(|line| doc_line(line, "//!"))
        .map(|text| format!("{text}\n"))
        .collect();
    (!doc.trim().is_empty()).then_some(doc)
}

/// The paragraphs of markdown, each with its lines joined: blocks of text
/// between blank lines, a heading a paragraph of its own. A fenced code
/// block is one paragraph, blank lines and all.
pub fn paragraphs(markdown: &str) -> Vec<String> {
    let mut paragraphs = Vec::new();
    let mut current: Vec<&str> = Vec::new();
    let mut fenced = false;
    let mut end = |current: &mut Vec<&str>| {
        if !current.is_empty() {
            paragraphs.push(current.join("\n"));
            current.clear();
        }
    };
    for line in markdown.lines() {
        let fence = line.trim_start().starts_with("```");
        if fenced {
            current.push(line);
            if fence {
                fenced = false;
                end(&mut current);
            }
        } else if fence {
            end(&mut current);
            current.push(line);
            fenced = true;
        } else if line.trim().is_empty() {
            end(&mut current);
        } else if line.starts_with('#') {
            end(&mut current);
            current.push(line);
            end(&mut current);
        } else {
            current.push(line);
        }
    }
    end(&mut current);
    paragraphs
}

/// Whether a paragraph of [`paragraphs`] is a heading: a code block's
/// `# hidden line` is not.
pub fn is_heading(paragraph: &str) -> bool {
    let level = paragraph.bytes().take_while(|&byte| byte == b'#').count();
    (1..=6).contains(&level) && paragraph[level..].starts_with(' ') && !paragraph.contains('\n')
}

#[cfg(test)]
mod tests {
    use super::{crate_docs_in, derive_docs_in, is_heading, paragraphs};

    #[test]
    fn the_comment_right_above_the_derive() {
        let source = "//! crate\n/// not this\nfn f() {}\n/// Derives.\n///\n///  indented\n\
                      //// not a doc line\n/// after\n#[proc_macro_derive(Display)]\npub fn d() {}\n";
        assert_eq!(derive_docs_in(source).as_deref(), Some("after\n"));
        let source = "/// Derives.\n///\n///  indented\n#[proc_macro_derive(Display)]\n";
        assert_eq!(
            derive_docs_in(source).as_deref(),
            Some("Derives.\n\n indented\n")
        );
        assert_eq!(derive_docs_in("/// a\n\n#[proc_macro_derive(X)]\n"), None);
        assert_eq!(derive_docs_in("/// a\n"), None);
    }

    #[test]
    fn the_lines_that_open_the_file() {
        let source =
            "//! Implement it.\n//!\n//! # Usage\n//!  indented\n\n//! not the page\nfn f() {}\n";
        assert_eq!(
            crate_docs_in(source).as_deref(),
            Some("Implement it.\n\n# Usage\n indented\n")
        );
        // The page included from a file: src/lib.rs holds none of it.
        assert_eq!(
            crate_docs_in("#![doc = include_str!(\"../doc/crate.md\")]\n"),
            None
        );
        assert_eq!(crate_docs_in("//!\n//!\nfn f() {}\n"), None);
    }

    #[test]
    fn paragraphs_headings_and_code_blocks() {
        let text =
            "Opening\nline.\n\n# Usage\nText\n\n```rust\n# use x;\n\nlet a = 1;\n```\n## Next\n";
        let found = paragraphs(text);
        assert_eq!(
            found,
            [
                "Opening\nline.",
                "# Usage",
                "Text",
                "```rust\n# use x;\n\nlet a = 1;\n```",
                "## Next"
            ]
        );
        let headings: Vec<bool> = found.iter().map(|p| is_heading(p)).collect();
        assert_eq!(headings, [false, true, false, false, true]);
        assert!(!is_heading("#[derive(Display)]"));
    }
}
