// Printing syntax records back as tokens. Input tokens are copied with
// their own spans; only the separators the split needs are new.
#include "print/print.hpp"

#include "output/output.hpp"

namespace lorewrit::syntax {
namespace {

void copy_trees(const TokenTrees& trees, Index begin, Index end, TokenStream& out) {
  for (Index i = begin; i < end; i = trees.end(i)) out.copy(i);
}

void print_separator(const Separator& separator, char c, TokenStream& out) {
  if (separator.present) out.punct(c, Spacing::Alone, separator.span);
}

// The angle brackets and commas of the split are printed alone, with the
// item's spans: in the item they may be joint with a neighbour that the
// printed form does not keep.
void alone(const TokenTrees& trees, Index punct, char fallback, TokenStream& out) {
  if (punct != kNone) {
    out.punct(trees.text(punct)[0], Spacing::Alone, Span::of(punct));
  } else {
    out.punct(fallback, Spacing::Alone, Span::call_site());
  }
}

// Prints lifetimes first, then the other parameters, keeping the item's
// commas and adding one only where the reordering leaves two parameters
// without one between them. A parameter prints as its name alone, or as
// written for an impl: bounds kept, default dropped.
void print_params(const TokenTrees& trees, const Generics& generics, bool impl, TokenStream& out) {
  if (generics.params.empty()) return;
  alone(trees, generics.lt, '<', out);
  bool separated = true;
  for (int pass = 0; pass < 2; ++pass) {
    for (const GenericParam& param : generics.params) {
      bool lifetime = param.kind == GenericParam::Kind::Lifetime;
      if (lifetime != (pass == 0)) continue;
      if (!separated) alone(trees, kNone, ',', out);
      if (!impl) {
        copy_trees(trees, param.name, param.name_end, out);
      } else {
        bool bare_colon = param.colon != kNone && trees.end(param.colon) == param.bounds_end;
        bool unbounded = param.kind == GenericParam::Kind::Type
                             ? !param.has_bounds
                             : param.kind == GenericParam::Kind::Lifetime && bare_colon;
        // `T:` and `'a:` with nothing after the colon print as `T` and `'a`.
        copy_trees(trees, param.begin, unbounded ? param.name_end : param.bounds_end, out);
      }
      if (param.comma != kNone) alone(trees, param.comma, ',', out);
      separated = param.comma != kNone;
    }
  }
  alone(trees, generics.gt, '>', out);
}

}  // namespace

void WhereClause::print(const TokenTrees& trees, TokenStream& out) const {
  if (predicates.empty()) return;
  if (where_token != kNone) {
    out.copy(where_token);
  } else {
    output::emit(out, output::kWhere);
  }
  for (const Predicate& predicate : predicates) {
    if (predicate.is_lifetime) {
      copy_trees(trees, predicate.begin, predicate.end, out);
    } else {
      copy_trees(trees, predicate.binder_begin, predicate.binder_end, out);
      copy_trees(trees, predicate.type_begin, predicate.type_end, out);
      out.punct(':', Spacing::Alone, predicate.colon);
      for (Index i = predicate.bounds_begin; i < predicate.bounds_end; ++i) {
        copy_trees(trees, bounds[i].begin, bounds[i].end, out);
        print_separator(bounds[i].plus, '+', out);
      }
      if (predicate.display_bound) output::emit(out, output::kDisplayBound);
    }
    print_separator(predicate.comma, ',', out);
  }
}

void print_impl_generics(const TokenTrees& trees, const Generics& generics, TokenStream& out) {
  print_params(trees, generics, true, out);
}

void print_type_generics(const TokenTrees& trees, const Generics& generics, TokenStream& out) {
  print_params(trees, generics, false, out);
}

}  // namespace lorewrit::syntax
