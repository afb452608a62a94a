// Printing syntax records back as tokens. Input tokens are copied with
// their own spans; only the separators the split needs are new.
#include "syntax/print.hpp"

namespace lorewrit::syntax {

void Tok::print(TokenStream& out) const {
  switch (kind) {
    case Kind::Copy: out.copy(tree); break;
    case Kind::Ident: out.ident(name, span); break;
    case Kind::Punct: out.punct(ch, spacing, span); break;
  }
}

Toks copy_range(const TokenTrees& trees, Index begin, Index end) {
  Toks toks;
  for (Index i = begin; i < end; i = trees.end(i)) toks.push_back(Tok::copy(i));
  return toks;
}

void print(const Toks& toks, TokenStream& out) {
  for (const Tok& tok : toks) tok.print(out);
}

void WhereClause::print(TokenStream& out) const {
  if (predicates.empty()) return;
  where_token.print(out);
  for (const Punctuated<Predicate>& entry : predicates) {
    const Predicate& predicate = entry.value;
    if (predicate.is_lifetime) {
      syntax::print(predicate.lifetime_tokens, out);
    } else {
      syntax::print(predicate.type.binder, out);
      syntax::print(predicate.type.bounded_type, out);
      predicate.type.colon.print(out);
      for (const Punctuated<Bound>& bound : predicate.type.bounds) {
        syntax::print(bound.value.tokens, out);
        if (bound.punct) bound.punct->print(out);
      }
    }
    if (entry.punct) entry.punct->print(out);
  }
}

namespace {

void copy_trees(const TokenTrees& trees, Index begin, Index end, TokenStream& out) {
  for (Index i = begin; i < end; i = trees.end(i)) out.copy(i);
}

// The angle brackets and commas of the split are printed alone, with the
// item's spans: in the item they may be joint with a neighbour that the
// printed form does not keep.
void alone(const TokenTrees& trees, std::optional<Index> punct, char fallback, TokenStream& out) {
  if (punct) {
    out.punct(trees.text(*punct)[0], Spacing::Alone, Span::of(*punct));
  } else {
    out.punct(fallback, Spacing::Alone, Span::call_site());
  }
}

// Prints lifetimes first, then the other parameters, each through
// `print_param`, keeping the item's commas and adding one only where the
// reordering leaves two parameters without one between them.
template <class PrintParam>
void print_params(const TokenTrees& trees, const Generics& generics, TokenStream& out,
                  PrintParam print_param) {
  if (generics.params.empty()) return;
  alone(trees, generics.lt, '<', out);
  bool separated = true;
  for (int pass = 0; pass < 2; ++pass) {
    for (const GenericParam& param : generics.params) {
      bool lifetime = param.kind == GenericParam::Kind::Lifetime;
      if (lifetime != (pass == 0)) continue;
      if (!separated) alone(trees, std::nullopt, ',', out);
      print_param(param);
      if (param.comma) alone(trees, param.comma, ',', out);
      separated = param.comma.has_value();
    }
  }
  alone(trees, generics.gt, '>', out);
}

}  // namespace

void print_impl_generics(const TokenTrees& trees, const Generics& generics, TokenStream& out) {
  print_params(trees, generics, out, [&](const GenericParam& param) {
    if (param.kind == GenericParam::Kind::Type && param.bounds.empty()) {
      // `T:` with nothing after the colon prints as `T`.
      copy_trees(trees, param.begin, param.name_end, out);
    } else {
      copy_trees(trees, param.begin, param.bounds_end, out);
    }
  });
}

void print_type_generics(const TokenTrees& trees, const Generics& generics, TokenStream& out) {
  print_params(trees, generics, out, [&](const GenericParam& param) {
    copy_trees(trees, param.name, param.name_end, out);
  });
}

}  // namespace lorewrit::syntax
