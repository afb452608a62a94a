//! The derive's documentation: the doc comment on the derive in
//! src/lib.rs, as the markdown that rustdoc reads.

use std::path::Path;

use crate::check::{failed, Problem};

/// The `///` lines right above `#[proc_macro_derive`, each without its
/// `/// ` (or `///`), as lines of markdown.
pub fn derive_docs(root: &Path) -> Result<String, Problem> {
    let path = root.join("src/lib.rs");
    let source = std::fs::read_to_string(&path)
        .map_err(|error| failed(format!("cannot read {}: {error}", path.display())))?;
    derive_docs_in(&source)
        .ok_or_else(|| failed("src/lib.rs has no doc comment on a #[proc_macro_derive]"))
}

fn derive_docs_in(source: &str) -> Option<String> {
    let mut doc = String::new();
    for line in source.lines() {
        if let Some(rest) = line.strip_prefix("///") {
            if rest.is_empty() || rest.starts_with(' ') {
                doc.push_str(rest.strip_prefix(' ').unwrap_or(rest));
                doc.push('\n');
                continue;
            }
        }
        if line.starts_with("#[proc_macro_derive") {
            return (!doc.is_empty()).then_some(doc);
        }
        doc.clear();
    }
    None
}

#[cfg(test)]
mod tests {
    use super::derive_docs_in;

    #[test]
    fn the_comment_right_above_the_derive() {
        let source = "/// not this\nfn f() {}\n/// Derives.\n///\n///  indented\n#[proc_macro_derive(Display)]\npub fn d() {}\n";
        assert_eq!(
            derive_docs_in(source).as_deref(),
            Some("Derives.\n\n indented\n")
        );
        assert_eq!(derive_docs_in("/// a\n\n#[proc_macro_derive(X)]\n"), None);
        assert_eq!(derive_docs_in("/// a\n"), None);
    }
}
