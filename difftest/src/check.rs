//! The checks run on one item: both readings compared, and the core's
//! expansion of it read back as Rust.

use proc_macro2::TokenStream;

use crate::bridge::{self, Expansion};
use crate::describe::Description;

/// How an item's two readings compare.
#[derive(Debug, Clone)]
pub enum Reading {
    /// Both read the same description.
    Agree,
    /// Both rejected the item (their messages are not compared).
    BothReject,
    Differ(Difference),
}

#[derive(Debug, Clone)]
pub struct Difference {
    /// What kind of difference this is, without the item's own names: the
    /// key that differences are grouped and allowed by.
    pub category: String,
    pub syn: Description,
    pub core: Description,
}

impl Difference {
    /// The first differing lines, syn's then the core's, for display.
    pub fn first_lines(&self) -> (String, String) {
        match (&self.syn, &self.core) {
            (Description::Item(syn), Description::Item(core)) => {
                let at = first_difference(syn, core);
                let line =
                    |lines: &[String]| lines.get(at).cloned().unwrap_or_else(|| "(none)".into());
                (line(syn), line(core))
            }
            (syn, core) => (summary(syn), summary(core)),
        }
    }
}

fn summary(description: &Description) -> String {
    match description {
        Description::Item(lines) => lines.first().cloned().unwrap_or_default(),
        Description::Rejected(message) => format!("rejected: {message}"),
        Description::Broken(message) => format!("broken: {message}"),
    }
}

fn first_difference(a: &[String], b: &[String]) -> usize {
    a.iter().zip(b).position(|(a, b)| a != b).unwrap_or(a.len().min(b.len()))
}

/// The first word of a line, or the first two for lines whose second word is
/// a fixed kind (`bound trait`, `param type`, `fields named`, ...).
fn line_kind(line: &str) -> String {
    let mut words = line.split(' ');
    let first = words.next().unwrap_or("");
    match first {
        "item" | "attr" | "param" | "bound" | "predicate" | "fields" => {
            format!("{first} {}", words.next().unwrap_or(""))
        }
        _ => first.to_owned(),
    }
}

pub fn compare(tokens: &TokenStream) -> Reading {
    let syn = Description::from_syn(tokens.clone());
    let core = Description::from_core(bridge::describe(tokens.clone()));
    let category = match (&syn, &core) {
        (Description::Item(a), Description::Item(b)) if a == b => return Reading::Agree,
        (Description::Rejected(_), Description::Rejected(_)) => return Reading::BothReject,
        (_, Description::Broken(message)) => format!("core broken: {message}"),
        (Description::Item(_), Description::Rejected(message)) => {
            format!("core rejects what syn reads: {}", message)
        }
        (Description::Rejected(message), Description::Item(_)) => {
            format!("syn rejects what the core reads: {}", message)
        }
        (Description::Item(a), Description::Item(b)) => {
            let at = first_difference(a, b);
            let kind =
                |lines: &[String]| lines.get(at).map_or_else(|| "end".to_owned(), |l| line_kind(l));
            let (syn_kind, core_kind) = (kind(a), kind(b));
            if syn_kind == core_kind {
                format!("`{syn_kind}` lines differ")
            } else {
                format!("syn has `{syn_kind}` where the core has `{core_kind}`")
            }
        }
        (Description::Broken(_), _) => unreachable!("syn never reports a broken reading"),
    };
    Reading::Differ(Difference { category, syn, core })
}

/// What the core's real expansion of the item gave.
#[derive(Debug, Clone, PartialEq, Eq)]
pub enum Expanded {
    /// Tokens that read as Rust items, holding an `impl`.
    Implementation,
    /// Tokens that read as Rust items without an `impl` (no display text).
    NoImplementation,
    /// `compile_error!` tokens: the parser or a generator refused the item.
    CompileError(String),
    /// The expansion was aborted with this message.
    Abort(String),
    /// The tokens do not read as Rust, or the output was malformed.
    Invalid(String),
}

pub fn expand(tokens: &TokenStream) -> Expanded {
    let output = match bridge::expand(tokens.clone()) {
        Expansion::Tokens(output) => output,
        Expansion::Abort(message) => return Expanded::Abort(message),
        Expansion::Broken(message) => return Expanded::Invalid(message),
    };
    let file: syn::File = match syn::parse2(output.clone()) {
        Ok(file) => file,
        Err(error) => return Expanded::Invalid(format!("{error} in `{output}`")),
    };
    let mut visitor = Items::default();
    syn::visit::Visit::visit_file(&mut visitor, &file);
    if let Some(message) = visitor.compile_error {
        return Expanded::CompileError(message);
    }
    if visitor.impls > 0 {
        Expanded::Implementation
    } else {
        Expanded::NoImplementation
    }
}

#[derive(Default)]
struct Items {
    impls: usize,
    compile_error: Option<String>,
}

impl<'ast> syn::visit::Visit<'ast> for Items {
    fn visit_item_impl(&mut self, item: &'ast syn::ItemImpl) {
        self.impls += 1;
        syn::visit::visit_item_impl(self, item);
    }

    fn visit_macro(&mut self, mac: &'ast syn::Macro) {
        if mac.path.segments.last().is_some_and(|segment| segment.ident == "compile_error") {
            let message = syn::parse2::<syn::LitStr>(mac.tokens.clone())
                .map_or_else(|_| mac.tokens.to_string(), |lit| lit.value());
            self.compile_error.get_or_insert(message);
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn line_kinds_keep_the_fixed_second_word() {
        assert_eq!(line_kind("bound trait ⟨Clone⟩"), "bound trait");
        assert_eq!(line_kind("impl ⟨< T >⟩"), "impl");
        assert_eq!(line_kind("variant A ⟨A⟩"), "variant");
    }
}
