//! An item as a `macro_rules!` expansion hands it to a derive: the pieces a
//! macro takes as `$v:vis`, `$t:ty`, `$e:expr` and `$p:path` fragments
//! arrive wrapped in undelimited groups. Real items rewritten this way test
//! the core's reading of such groups at scale.

use proc_macro2::{Delimiter, Group, TokenStream, TokenTree};
use quote::{ToTokens, TokenStreamExt};
use syn::visit_mut::VisitMut;
use syn::{Data, DeriveInput, Field, Fields, TypeParamBound, Visibility};

/// `tokens` with its fragment-shaped pieces in undelimited groups, or
/// `None` when syn does not read `tokens` as an item.
pub fn as_fragments(tokens: &TokenStream) -> Option<TokenStream> {
    let mut input: DeriveInput = syn::parse2(tokens.clone()).ok()?;
    Wrap.visit_derive_input_mut(&mut input);
    Some(print(&input))
}

fn none_group(tokens: TokenStream) -> TokenTree {
    Group::new(Delimiter::None, tokens).into()
}

struct Wrap;

impl VisitMut for Wrap {
    fn visit_type_mut(&mut self, ty: &mut syn::Type) {
        // Only the outermost type of each position: a fragment holds a
        // whole type.
        let inner = std::mem::replace(ty, syn::Type::Verbatim(TokenStream::new()));
        *ty = syn::Type::Group(syn::TypeGroup {
            group_token: Default::default(),
            elem: Box::new(inner),
        });
    }

    fn visit_variant_mut(&mut self, variant: &mut syn::Variant) {
        syn::visit_mut::visit_variant_mut(self, variant);
        if let Some((_, expr)) = &mut variant.discriminant {
            let inner = std::mem::replace(expr, syn::Expr::Verbatim(TokenStream::new()));
            *expr = syn::Expr::Group(syn::ExprGroup {
                attrs: Vec::new(),
                group_token: Default::default(),
                expr: Box::new(inner),
            });
        }
    }

    fn visit_type_param_bound_mut(&mut self, bound: &mut TypeParamBound) {
        // A plain trait path, as `$p:path` gives it.
        if let TypeParamBound::Trait(trait_bound) = bound {
            let plain = trait_bound.paren_token.is_none()
                && trait_bound.lifetimes.is_none()
                && matches!(trait_bound.modifier, syn::TraitBoundModifier::None);
            if plain {
                let path = trait_bound.path.to_token_stream();
                *bound = TypeParamBound::Verbatim(none_group(path).into());
            }
        }
    }

    fn visit_where_predicate_mut(&mut self, predicate: &mut syn::WherePredicate) {
        // The bounded type stays as written: syn reads a group there as no
        // path, where the compiler reads the path inside.
        if let syn::WherePredicate::Type(predicate) = predicate {
            for bound in &mut predicate.bounds {
                self.visit_type_param_bound_mut(bound);
            }
        }
    }

    fn visit_attribute_mut(&mut self, _: &mut syn::Attribute) {}

    fn visit_expr_mut(&mut self, _: &mut syn::Expr) {}
}

fn visibility(vis: &Visibility, tokens: &mut TokenStream) {
    tokens.append(none_group(vis.to_token_stream()));
}

fn fields(fields: &Fields, tokens: &mut TokenStream) {
    let print = |tokens: &mut TokenStream| {
        let punctuated = match fields {
            Fields::Named(named) => &named.named,
            Fields::Unnamed(unnamed) => &unnamed.unnamed,
            Fields::Unit => return,
        };
        for pair in punctuated.pairs() {
            field(pair.value(), tokens);
            pair.punct().to_tokens(tokens);
        }
    };
    match fields {
        Fields::Named(named) => named.brace_token.surround(tokens, print),
        Fields::Unnamed(unnamed) => unnamed.paren_token.surround(tokens, print),
        Fields::Unit => {}
    }
}

fn field(field: &Field, tokens: &mut TokenStream) {
    tokens.append_all(&field.attrs);
    visibility(&field.vis, tokens);
    if let Some(ident) = &field.ident {
        ident.to_tokens(tokens);
        field.colon_token.unwrap_or_default().to_tokens(tokens);
    }
    field.ty.to_tokens(tokens);
}

/// The item printed as syn prints it, but with visibilities in groups.
fn print(input: &DeriveInput) -> TokenStream {
    let mut tokens = TokenStream::new();
    tokens.append_all(&input.attrs);
    visibility(&input.vis, &mut tokens);
    match &input.data {
        Data::Struct(data) => data.struct_token.to_tokens(&mut tokens),
        Data::Enum(data) => data.enum_token.to_tokens(&mut tokens),
        Data::Union(data) => data.union_token.to_tokens(&mut tokens),
    }
    input.ident.to_tokens(&mut tokens);
    input.generics.to_tokens(&mut tokens);
    let where_clause = &input.generics.where_clause;
    match &input.data {
        Data::Struct(data) => match &data.fields {
            named @ Fields::Named(_) => {
                where_clause.to_tokens(&mut tokens);
                fields(named, &mut tokens);
            }
            other => {
                fields(other, &mut tokens);
                where_clause.to_tokens(&mut tokens);
                data.semi_token.unwrap_or_default().to_tokens(&mut tokens);
            }
        },
        Data::Enum(data) => {
            where_clause.to_tokens(&mut tokens);
            data.brace_token.surround(&mut tokens, |tokens| {
                for pair in data.variants.pairs() {
                    let variant = pair.value();
                    tokens.append_all(&variant.attrs);
                    variant.ident.to_tokens(tokens);
                    fields(&variant.fields, tokens);
                    if let Some((eq, expr)) = &variant.discriminant {
                        eq.to_tokens(tokens);
                        expr.to_tokens(tokens);
                    }
                    pair.punct().to_tokens(tokens);
                }
            });
        }
        Data::Union(data) => {
            where_clause.to_tokens(&mut tokens);
            fields(&Fields::Named(data.fields.clone()), &mut tokens);
        }
    }
    tokens
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::cases;

    fn shown(source: &str) -> String {
        cases::show(&as_fragments(&cases::tokens(source)).expect("syn reads the item"))
    }

    #[test]
    fn fragment_positions_are_wrapped() {
        assert_eq!(
            shown("pub struct S<T: Clone + ?Sized = u8>(pub Vec<T>) where T: Copy + 'static;"),
            cases::show(&cases::tokens(
                "__none!(pub) struct S<T: __none!(Clone) + ?Sized = __none!(u8)>(__none!(pub) __none!(Vec<T>)) \
                 where T: __none!(Copy) + 'static;"
            )),
        );
        assert_eq!(
            shown("enum E { A { a: u8 }, B = 1 + 2 }"),
            cases::show(&cases::tokens(
                "__none!() enum E { A { __none!() a: __none!(u8) }, B = __none!(1 + 2) }"
            )),
        );
    }
}
