// Printing syntax records back as tokens. Input tokens are copied with
// their own spans; only the separators the split needs are new.
#include "syntax/print.hpp"

namespace lorewrit::syntax {

namespace {

void copy_trees(const TokenTrees& trees, Index begin, Index end, TokenStream& out) {
  for (Index i = begin; i < end; i = trees.end(i)) out.copy(i);
}

void print_separator(const Separator& separator, char c, TokenStream& out) {
  if (separator.present) out.punct(c, Spacing::Alone, separator.span);
}

void print_path(const Path& path, TokenStream& out) {
  for (std::string_view segment : path.segments) {
    out.path_separator(Span::call_site(), Span::mixed_site());
    out.ident(segment, Span::call_site());
  }
}

}  // namespace

void WhereClause::print(TokenStream& out) const {
  if (predicates.empty()) return;
  if (where_token) {
    out.copy(*where_token);
  } else {
    out.ident("where", Span::call_site());
  }
  for (const PredicateEntry& entry : predicates) {
    const Predicate& predicate = entry.predicate;
    if (predicate.is_lifetime) {
      copy_trees(*trees, predicate.begin, predicate.end, out);
    } else {
      const TypePredicate& type = predicate.type;
      copy_trees(*trees, type.binder_begin, type.binder_end, out);
      copy_trees(*trees, type.type_begin, type.type_end, out);
      out.punct(':', Spacing::Alone, type.colon);
      for (const BoundEntry& bound : type.bounds) {
        if (bound.bound.path.segments.empty()) {
          copy_trees(*trees, bound.bound.begin, bound.bound.end, out);
        } else {
          print_path(bound.bound.path, out);
        }
        print_separator(bound.plus, '+', out);
      }
    }
    print_separator(entry.comma, ',', out);
  }
}

namespace {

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
    bool bare_colon = param.colon && trees.end(*param.colon) == param.bounds_end;
    bool unbounded = param.kind == GenericParam::Kind::Type
                         ? !param.has_bounds
                         : param.kind == GenericParam::Kind::Lifetime && bare_colon;
    if (unbounded) {
      // `T:` and `'a:` with nothing after the colon print as `T` and `'a`.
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
