//! One description format for both readers of an item: lines of facts with
//! token pieces rendered inline, so a difference is a differing line.
//!
//! Pieces are rendered without spacing: syn prints punctuation it rebuilt
//! with its own spacing, while the core copies the item's own tokens, and
//! the spacing of single-character punctuation says nothing about what
//! either parser read.

use proc_macro2::{Delimiter, TokenStream, TokenTree};
use quote::ToTokens;
use std::fmt::Write as _;
use syn::{
    Attribute, Data, DeriveInput, Fields, GenericParam, Meta, TypeParamBound, WherePredicate,
};

use crate::bridge::Reading;

/// A reader's answer for one item.
#[derive(Debug, Clone, PartialEq, Eq)]
pub enum Description {
    Item(Vec<String>),
    Rejected(String),
    /// Only the core: it crashed, threw, or answered with malformed output.
    Broken(String),
}

impl Description {
    pub fn from_core(reading: Reading) -> Description {
        match reading {
            Reading::Item { text, pieces } => {
                let mut pieces = pieces.into_iter();
                let lines = text
                    .lines()
                    .map(|line| {
                        let mut parts = line.split('\x01');
                        let mut rendered = parts.next().unwrap_or("").to_owned();
                        for part in parts {
                            // The counts were checked to agree.
                            if let Some(piece) = pieces.next() {
                                rendered.push_str(&render_piece(&piece));
                            }
                            rendered.push_str(part);
                        }
                        rendered
                    })
                    .collect();
                Description::Item(lines)
            }
            Reading::Rejected(message) => Description::Rejected(message),
            Reading::Broken(message) => Description::Broken(message),
        }
    }

    pub fn from_syn(tokens: TokenStream) -> Description {
        match syn::parse2::<DeriveInput>(tokens) {
            Ok(input) => Description::Item(syn_lines(&input)),
            Err(error) => Description::Rejected(error.to_string()),
        }
    }
}

/// `⟨tokens⟩`, the tokens separated by single spaces.
pub fn render_piece(tokens: &TokenStream) -> String {
    format!("⟨{}⟩", render(tokens))
}

/// The tokens separated by single spaces, with their delimiters.
pub fn render(tokens: &TokenStream) -> String {
    let mut atoms: Vec<String> = Vec::new();
    // An explicit stack: deeply nested input must not overflow ours.
    let mut stack = vec![(tokens.clone().into_iter(), None::<char>)];
    while let Some((trees, close)) = stack.last_mut() {
        let Some(tree) = trees.next() else {
            if let Some(close) = *close {
                atoms.push(close.to_string());
            }
            stack.pop();
            continue;
        };
        match tree {
            TokenTree::Group(group) => {
                let delimiters = match group.delimiter() {
                    Delimiter::Parenthesis => Some(('(', ')')),
                    Delimiter::Brace => Some(('{', '}')),
                    Delimiter::Bracket => Some(('[', ']')),
                    // Transparent: syn reads through some undelimited groups
                    // and keeps others, while the core copies them all.
                    Delimiter::None => None,
                };
                if let Some((open, _)) = delimiters {
                    atoms.push(open.to_string());
                }
                stack.push((group.stream().into_iter(), delimiters.map(|(_, close)| close)));
            }
            TokenTree::Ident(ident) => atoms.push(ident.to_string()),
            TokenTree::Punct(punct) => atoms.push(punct.as_char().to_string()),
            // One line per fact: a literal's line breaks are shown escaped.
            TokenTree::Literal(literal) => atoms.push(literal.to_string().replace('\n', "\\n")),
        }
    }
    atoms.join(" ")
}

fn piece<T: ToTokens + ?Sized>(node: &T) -> String {
    render_piece(&node.to_token_stream())
}

fn syn_lines(input: &DeriveInput) -> Vec<String> {
    let mut lines = Vec::new();
    let kind = match input.data {
        Data::Struct(_) => "struct",
        Data::Enum(_) => "enum",
        Data::Union(_) => "union",
    };
    lines.push(format!("item {kind} {}", input.ident));
    attrs(&input.attrs, &mut lines);

    let (impl_generics, type_generics, where_clause) = input.generics.split_for_impl();
    lines.push(format!("impl {}", piece(&impl_generics)));
    lines.push(format!("type {}", piece(&type_generics)));
    lines.push(format!("where {}", render_piece(&where_clause.to_token_stream())));
    for param in &input.generics.params {
        match param {
            GenericParam::Lifetime(param) => {
                lines.push(format!("param lifetime {} {}", param.lifetime, piece(&param.bounds)));
            }
            GenericParam::Type(param) => {
                let bounded = if param.bounds.is_empty() { "unbounded" } else { "bounded" };
                let trait_bound =
                    param.bounds.iter().any(|b| matches!(b, TypeParamBound::Trait(_)));
                lines.push(format!(
                    "param type {} {} {bounded} {}",
                    param.ident,
                    piece(&param.bounds),
                    if trait_bound { "trait" } else { "no-trait" }
                ));
            }
            GenericParam::Const(param) => {
                lines.push(format!("param const {} {}", param.ident, piece(&param.ty)));
            }
        }
    }
    if let Some(where_clause) = &input.generics.where_clause {
        for predicate in &where_clause.predicates {
            match predicate {
                WherePredicate::Lifetime(predicate) => {
                    lines.push(format!("predicate lifetime {}", piece(predicate)));
                }
                WherePredicate::Type(predicate) => {
                    let bounded = match &predicate.bounded_ty {
                        syn::Type::Path(path) if path.qself.is_none() => path.path.get_ident(),
                        _ => None,
                    };
                    lines.push(format!(
                        "predicate type {} {} {}",
                        bounded.map_or_else(|| "-".to_owned(), ToString::to_string),
                        render_piece(&predicate.lifetimes.to_token_stream()),
                        piece(&predicate.bounded_ty),
                    ));
                    bounds(predicate.bounds.iter(), &mut lines);
                }
                other => lines.push(format!("predicate unknown {}", piece(other))),
            }
        }
    }

    match &input.data {
        Data::Struct(data) => lines.push(fields(&data.fields)),
        Data::Union(data) => lines.push(fields(&Fields::Named(data.fields.clone()))),
        Data::Enum(data) => {
            for variant in &data.variants {
                // The first and last trees: where an error about the
                // variant points.
                let trees: Vec<TokenTree> = variant.to_token_stream().into_iter().collect();
                let end =
                    |tree: Option<&TokenTree>| render_piece(&tree.cloned().into_iter().collect());
                lines.push(format!(
                    "variant {} {} {}",
                    variant.ident,
                    end(trees.first()),
                    end(trees.last())
                ));
                attrs(&variant.attrs, &mut lines);
                lines.push(fields(&variant.fields));
            }
        }
    }
    lines
}

fn attrs(attrs: &[Attribute], lines: &mut Vec<String>) {
    for attr in attrs {
        let line = match &attr.meta {
            Meta::Path(path) => format!("attr path {} ⟨⟩", ident_or_dash(path)),
            Meta::List(list) => {
                let group = proc_macro2::Group::new(
                    match list.delimiter {
                        syn::MacroDelimiter::Paren(_) => Delimiter::Parenthesis,
                        syn::MacroDelimiter::Brace(_) => Delimiter::Brace,
                        syn::MacroDelimiter::Bracket(_) => Delimiter::Bracket,
                    },
                    list.tokens.clone(),
                );
                format!("attr list {} {}", ident_or_dash(&list.path), piece(&group))
            }
            Meta::NameValue(name_value) => {
                format!(
                    "attr namevalue {} {}",
                    ident_or_dash(&name_value.path),
                    piece(&name_value.value)
                )
            }
        };
        lines.push(line);
    }
}

fn ident_or_dash(path: &syn::Path) -> String {
    path.get_ident().map_or_else(|| "-".to_owned(), ToString::to_string)
}

fn bounds<'a>(bounds: impl Iterator<Item = &'a TypeParamBound>, lines: &mut Vec<String>) {
    for bound in bounds {
        let kind = match bound {
            TypeParamBound::Trait(_) => "trait",
            TypeParamBound::Lifetime(_) => "lifetime",
            _ => "verbatim",
        };
        lines.push(format!("bound {kind} {}", piece(bound)));
    }
}

fn fields(fields: &Fields) -> String {
    match fields {
        Fields::Named(named) => {
            let mut line = format!("fields named {}", named.named.len());
            for field in &named.named {
                let ident = field.ident.as_ref().expect("named field");
                let _ = write!(line, " {ident}");
            }
            line
        }
        Fields::Unnamed(unnamed) => format!("fields unnamed {}", unnamed.unnamed.len()),
        Fields::Unit => "fields unit".to_owned(),
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::bridge;
    use std::str::FromStr;

    fn both(source: &str) -> (Description, Description) {
        let tokens = TokenStream::from_str(source).expect("test source lexes");
        (Description::from_syn(tokens.clone()), Description::from_core(bridge::describe(tokens)))
    }

    fn item(lines: &[&str]) -> Description {
        Description::Item(lines.iter().map(|line| (*line).to_owned()).collect())
    }

    #[test]
    fn a_struct_reads_alike_line_for_line() {
        let expected = item(&[
            "item struct S",
            "attr namevalue doc ⟨\" doc\"⟩",
            "impl ⟨< ' a , T : Clone , const N : usize >⟩",
            "type ⟨< ' a , T , N >⟩",
            "where ⟨where T : ' a , Vec < T > : Copy⟩",
            "param lifetime 'a ⟨⟩",
            "param type T ⟨Clone⟩ bounded trait",
            "param const N ⟨usize⟩",
            "predicate type T ⟨⟩ ⟨T⟩",
            "bound lifetime ⟨' a⟩",
            "predicate type - ⟨⟩ ⟨Vec < T >⟩",
            "bound trait ⟨Copy⟩",
            "fields named 2 a b",
        ]);
        let (syn, core) = both(
            "/// doc\npub struct S<'a, T: Clone = u8, const N: usize = 3> where T: 'a, Vec<T>: Copy \
             { pub a: &'a T, b: [u8; N] }",
        );
        assert_eq!(syn, expected);
        assert_eq!(core, expected);
    }

    #[test]
    fn an_enum_reads_alike_line_for_line() {
        let expected = item(&[
            "item enum E",
            "impl ⟨⟩",
            "type ⟨⟩",
            "where ⟨⟩",
            "variant A ⟨#⟩ ⟨A⟩",
            "attr list cfg ⟨( x )⟩",
            "fields unit",
            "variant B ⟨B⟩ ⟨( u8 , u16 )⟩",
            "fields unnamed 2",
            "variant C ⟨C⟩ ⟨3⟩",
            "fields named 1 x",
        ]);
        let (syn, core) = both("enum E { #[cfg(x)] A, B(u8, u16), C { x: u8 } = 3 }");
        assert_eq!(syn, expected);
        assert_eq!(core, expected);
    }

    #[test]
    fn both_readers_reject_what_is_no_item() {
        for source in ["struct S<T", "fn f() {}", "struct S { a }", "enum E { A B }"] {
            let (syn, core) = both(source);
            assert!(matches!(syn, Description::Rejected(_)), "syn on `{source}`: {syn:?}");
            assert!(matches!(core, Description::Rejected(_)), "core on `{source}`: {core:?}");
        }
    }

    #[test]
    fn rendering_keeps_delimiters_and_looks_through_undelimited_groups() {
        let tokens = crate::cases::tokens("a (b [c] {d}) __none!(e f) \"x\ny\"");
        assert_eq!(render(&tokens), "a ( b [ c ] { d } ) e f \"x\\ny\"");
    }
}
