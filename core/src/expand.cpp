// Implementation generation. Every generator writes straight into the
// output stream or returns false with the first failure, which the entry
// turns into compile-error tokens or an abort (a partial stream is then
// dropped). All fixed tokens carry the call-site span; the item's own
// tokens (its name, generics, field and variant names) are copied with
// their spans.
#include "expand.hpp"

#include "attr.hpp"
#include "syntax/print.hpp"

namespace lorewrit::expand {

using syntax::Array;
using syntax::BodyKind;
using syntax::Bound;
using syntax::DeriveInput;
using syntax::Delimiter;
using syntax::Error;
using syntax::FieldsKind;
using syntax::GenericParam;
using syntax::Index;
using syntax::kNone;
using syntax::Predicate;
using syntax::Separator;
using syntax::Spacing;
using syntax::Span;
using syntax::Text;
using syntax::TokenStream;
using syntax::TokenTrees;
using syntax::WhereClause;

namespace {

constexpr Span kCallSite = Span::call_site();
constexpr Text kDisplayPath[] = {Text("core", 4), Text("fmt", 3), Text("Display", 7)};

void punct(TokenStream& out, char c) {
  out.punct(c, Spacing::Alone, kCallSite);
}
void ident(TokenStream& out, Text name) {
  out.ident(name, kCallSite);
}
void path_separator(TokenStream& out) {
  out.path_separator(kCallSite, kCallSite);
}
std::size_t open(TokenStream& out, Delimiter delimiter) {
  return out.open(delimiter, kCallSite);
}

// `::core::fmt::<name>`
void core_fmt_path(TokenStream& out, Text name) {
  path_separator(out);
  ident(out, "core");
  path_separator(out);
  ident(out, "fmt");
  path_separator(out);
  ident(out, name);
}

// `Self { a, b }` / `Self(_0, _1)` after `let`, `Self::V { a, b }` in an
// arm: the fields' bindings in their group, nothing for a unit.
void field_bindings(TokenStream& out, const DeriveInput& input, const syntax::Fields& fields) {
  if (fields.kind == FieldsKind::Unit) return;
  bool named = fields.kind == FieldsKind::Named;
  std::size_t group = open(out, named ? Delimiter::Brace : Delimiter::Parenthesis);
  for (std::uint32_t i = 0; i < fields.count; ++i) {
    if (i > 0) punct(out, ',');
    if (named) {
      out.copy(input.field_names[fields.names + i]);
      continue;
    }
    // `_` and the decimal index, written from the end.
    char name[11];
    std::size_t at = sizeof name;
    std::uint32_t v = i;
    do {
      name[--at] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    name[--at] = '_';
    ident(out, Text(name + at, sizeof name - at));
  }
  out.close(group);
}

// `impl<..> ::core::fmt::Display for Name<..> where .. { fn fmt(..) -> .. {`,
// left open for the body; `close_implementation` closes it.
struct OpenImplementation {
  std::size_t impl_body;
  std::size_t fmt_body;
};

OpenImplementation open_implementation(const TokenTrees& trees, const DeriveInput& input,
                                       TokenStream& out) {
  ident(out, "impl");
  syntax::print_impl_generics(trees, input.generics, out);
  core_fmt_path(out, "Display");
  ident(out, "for");
  out.copy(input.ident);
  syntax::print_type_generics(trees, input.generics, out);
  input.generics.where_clause.print(trees, out);
  OpenImplementation open_groups{};
  open_groups.impl_body = open(out, Delimiter::Brace);
  ident(out, "fn");
  ident(out, "fmt");
  std::size_t params = open(out, Delimiter::Parenthesis);
  punct(out, '&');
  ident(out, "self");
  punct(out, ',');
  attr::formatter(out);
  punct(out, ':');
  punct(out, '&');
  ident(out, "mut");
  core_fmt_path(out, "Formatter");
  out.close(params);
  out.punct('-', Spacing::Joint, kCallSite);
  punct(out, '>');
  core_fmt_path(out, "Result");
  open_groups.fmt_body = open(out, Delimiter::Brace);
  return open_groups;
}

void close_implementation(TokenStream& out, OpenImplementation open_groups) {
  out.close(open_groups.fmt_body);
  out.close(open_groups.impl_body);
}

// `#[allow(unused_variables)]`
void allow_unused_variables(TokenStream& out) {
  punct(out, '#');
  std::size_t attr = open(out, Delimiter::Bracket);
  ident(out, "allow");
  std::size_t lints = open(out, Delimiter::Parenthesis);
  ident(out, "unused_variables");
  out.close(lints);
  out.close(attr);
}

// The where clause's steps. A constraint is the state of one type
// parameter: whether some trait bound constrains it, and the first type
// predicate of the where clause that names it. Constraints are in the
// parameters' declaration order, so that new predicates come out in a
// stable order.
struct Constraint {
  Index ident;  // the parameter's identifier
  bool constrained;
  Index naming_predicate;  // or none
};
using ConstraintMap = Array<Constraint>;
using TypeParams = Array<Index>;  // into `Generics::params`

// A parameter's name and its constraint, ordered by name.
struct NameEntry {
  Text name;
  std::size_t constraint;
};

// By name, then by declaration, so that the first declaration of a name
// sorts first.
int name_order(const void* a, const void* b) {
  const auto& x = *static_cast<const NameEntry*>(a);
  const auto& y = *static_cast<const NameEntry*>(b);
  if (int c = x.name.compare(y.name)) return c;
  return x.constraint < y.constraint ? -1 : x.constraint > y.constraint;
}

bool has_trait_bound(const WhereClause& where_clause, const Predicate& predicate) {
  for (Index i = predicate.bounds_begin; i < predicate.bounds_end; ++i) {
    if (where_clause.bounds[i].kind == syntax::BoundKind::Trait) return true;
  }
  return false;
}

syntax::Path join_paths(const Text* name_segments, std::uint32_t count) {
  return syntax::Path{name_segments, count};
}

// Made in place: the where clause of an item without one.
void new_empty_where_clause(WhereClause& where_clause) {
  where_clause.where_token = kNone;
  where_clause.predicates.clear();
  where_clause.bounds.clear();
}

Predicate new_empty_where_type_predicate(Index ident) {
  // The bounded type is the parameter's own identifier token, span and all.
  Predicate predicate;
  predicate.type_begin = ident;
  predicate.type_end = ident + 1;
  predicate.bounded_ident = ident;
  predicate.colon = kCallSite;
  return predicate;
}

void add_display_constraint_to_type_predicate(WhereClause& where_clause, Predicate& predicate) {
  if (predicate.bounds_end > predicate.bounds_begin) {
    Bound& last = where_clause.bounds[predicate.bounds_end - 1];
    if (!last.plus.present) last.plus = Separator{true, kCallSite};
  }
  predicate.generated_bound = join_paths(kDisplayPath, 3);
}

void append_where_clause_type_predicate(WhereClause& where_clause, const Predicate& predicate) {
  if (!where_clause.predicates.empty() && !where_clause.predicates.back().comma.present) {
    where_clause.predicates.back().comma = Separator{true, kCallSite};
  }
  where_clause.predicates.push(predicate);
}

void ensure_display_in_where_clause_for_type(WhereClause& where_clause,
                                             const Constraint& parameter) {
  // Further predicates naming the same parameter are left alone.
  if (parameter.naming_predicate != kNone) {
    add_display_constraint_to_type_predicate(where_clause,
                                             where_clause.predicates[parameter.naming_predicate]);
    return;
  }
  Predicate predicate = new_empty_where_type_predicate(parameter.ident);
  add_display_constraint_to_type_predicate(where_clause, predicate);
  append_where_clause_type_predicate(where_clause, predicate);
}

ConstraintMap extract_trait_constraints_from_source(const TokenTrees& trees,
                                                    const syntax::Generics& generics,
                                                    const WhereClause& where_clause,
                                                    const TypeParams& params) {
  // Parameters are found by name through a sorted index, so that items with
  // thousands of parameters and predicates still take linear-logarithmic time.
  ConstraintMap constraints;
  Array<NameEntry> by_name;
  by_name.reserve(params.size());
  for (Index at : params) {
    const GenericParam& param = generics.params[at];
    by_name.push(NameEntry{trees.text(param.name), constraints.size()});
    constraints.push(Constraint{param.name, param.has_trait_bound, kNone});
  }
  // Sorted only when there is something to sort: qsort takes no null array.
  if (by_name.size() > 1) {
    std::qsort(by_name.data(), by_name.size(), sizeof(NameEntry), name_order);
  }
  // A name declared twice is one entry, the first declaration's.
  for (std::size_t i = 1; i < by_name.size(); ++i) {
    if (by_name[i].name == by_name[i - 1].name) {
      Constraint& first = constraints[by_name[i - 1].constraint];
      Constraint& repeated = constraints[by_name[i].constraint];
      first.constrained = first.constrained || repeated.constrained;
      repeated.constrained = true;  // never gets a predicate of its own
      by_name[i].constraint = by_name[i - 1].constraint;
    }
  }
  auto find = [&](Text name) -> Constraint* {
    std::size_t low = 0;
    std::size_t high = by_name.size();
    while (low < high) {
      std::size_t mid = low + (high - low) / 2;
      if (by_name[mid].name.compare(name) < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low < by_name.size() && by_name[low].name == name
               ? &constraints[by_name[low].constraint]
               : nullptr;
  };
  for (std::size_t i = 0; i < where_clause.predicates.size(); ++i) {
    const Predicate& predicate = where_clause.predicates[i];
    if (predicate.is_lifetime || predicate.bounded_ident == kNone) continue;
    Constraint* constraint = find(trees.text(predicate.bounded_ident));
    if (!constraint) continue;
    if (has_trait_bound(where_clause, predicate)) constraint->constrained = true;
    if (constraint->naming_predicate == kNone) {
      constraint->naming_predicate = static_cast<Index>(i);
    }
  }
  return constraints;
}

void ensure_where_clause_has_display_for_all_unconstrained_members(
    const TokenTrees& trees, const syntax::Generics& generics, WhereClause& where_clause,
    const TypeParams& params) {
  ConstraintMap constraints =
      extract_trait_constraints_from_source(trees, generics, where_clause, params);
  for (const Constraint& constraint : constraints) {
    if (!constraint.constrained) ensure_display_in_where_clause_for_type(where_clause, constraint);
  }
}

// The item's where clause, or a new one, with `::core::fmt::Display` added
// for every type parameter that has no trait bound.
void generate_where_clause(const TokenTrees& trees, syntax::Generics& generics) {
  if (!generics.has_where_clause) new_empty_where_clause(generics.where_clause);
  TypeParams params;
  for (std::size_t i = 0; i < generics.params.size(); ++i) {
    if (generics.params[i].kind == GenericParam::Kind::Type) params.push(static_cast<Index>(i));
  }
  ensure_where_clause_has_display_for_all_unconstrained_members(trees, generics,
                                                                generics.where_clause, params);
}

void specialization(TokenStream&) {}

bool impl_struct(const TokenTrees& trees, DeriveInput& input, TokenStream& out, Error& error) {
  fmt::Texts texts;
  attr::AttrsHelper helper(trees, input, texts);
  bool found = false;
  attr::Display display;
  if (!helper.display(input.attrs, found, display, error)) return false;
  if (!found) return true;

  generate_where_clause(trees, input.generics);
  OpenImplementation body = open_implementation(trees, input, out);
  allow_unused_variables(out);
  ident(out, "let");
  ident(out, input.fields.kind == FieldsKind::Unit ? "_" : "Self");
  field_bindings(out, input, input.fields);
  punct(out, '=');
  ident(out, "self");
  punct(out, ';');
  display.emit(texts, attr::Bindings{trees, input, input.fields}, out);
  close_implementation(out, body);
  return true;
}

bool impl_enum(const TokenTrees& trees, DeriveInput& input, TokenStream& out, Error& error) {
  fmt::Texts texts;
  attr::AttrsHelper helper(trees, input, texts);

  // Every variant is read before any missing-documentation test, so an
  // abort on a later variant wins over a missing doc on an earlier one.
  const Array<syntax::Variant>& variants = input.variants;
  Array<attr::VariantDisplay> displays;
  Index undocumented = kNone;  // the first variant without a display
  bool any_display = false;
  displays.reserve(variants.size());
  for (std::size_t i = 0; i < variants.size(); ++i) {
    bool found = false;
    attr::VariantDisplay display{};
    if (!helper.display_with_input(input.attrs, variants[i].attrs, found, display, error)) {
      return false;
    }
    any_display = any_display || found;
    if (!found && undocumented == kNone) undocumented = static_cast<Index>(i);
    displays.push(display);
  }

  if (variants.empty()) {
    generate_where_clause(trees, input.generics);
    OpenImplementation body = open_implementation(trees, input, out);
    attr::core_macro_path(out, "unreachable");
    punct(out, '!');
    std::size_t args = open(out, Delimiter::Parenthesis);
    out.string_literal("empty enums cannot be instantiated and thus cannot be printed", kCallSite);
    out.close(args);
    close_implementation(out, body);
    return true;
  }
  if (!any_display) {
    return error.spanned(Span::of(input.first), Span::of(input.last), "Missing doc comments");
  }
  // Only the first undocumented variant is reported.
  if (undocumented != kNone) {
    const syntax::Variant& variant = variants[undocumented];
    return error.spanned(Span::of(variant.first), Span::of(variant.last), "missing doc comment");
  }

  generate_where_clause(trees, input.generics);
  OpenImplementation body = open_implementation(trees, input, out);
  allow_unused_variables(out);
  ident(out, "match");
  ident(out, "self");
  std::size_t arms = open(out, Delimiter::Brace);
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const syntax::Variant& variant = variants[i];
    ident(out, "Self");
    path_separator(out);
    out.copy(variant.ident);
    field_bindings(out, input, variant.fields);
    out.punct('=', Spacing::Joint, kCallSite);
    punct(out, '>');
    std::size_t arm = open(out, Delimiter::Brace);
    displays[i].emit(texts, attr::Bindings{trees, input, variant.fields}, out);
    out.close(arm);
    punct(out, ',');
  }
  out.close(arms);
  close_implementation(out, body);
  return true;
}

}  // namespace

bool derive(const TokenTrees& trees, DeriveInput& input, TokenStream& out, Error& error) {
  if (input.kind == BodyKind::Union) {
    return error.spanned(Span::of(input.first), Span::of(input.last), "Unions are not supported");
  }
  punct(out, '#');
  std::size_t attr = open(out, Delimiter::Bracket);
  ident(out, "allow");
  std::size_t lints = open(out, Delimiter::Parenthesis);
  ident(out, "non_upper_case_globals");
  punct(out, ',');
  ident(out, "unused_attributes");
  punct(out, ',');
  ident(out, "unused_qualifications");
  punct(out, ',');
  ident(out, "single_use_lifetimes");
  punct(out, ',');
  ident(out, "deprecated");
  out.close(lints);
  out.close(attr);
  ident(out, "const");
  ident(out, "_");
  punct(out, ':');
  out.close(open(out, Delimiter::Parenthesis));
  punct(out, '=');
  std::size_t block = open(out, Delimiter::Brace);
  specialization(out);
  bool ok = input.kind == BodyKind::Struct ? impl_struct(trees, input, out, error)
                                           : impl_enum(trees, input, out, error);
  if (!ok) return false;
  out.close(block);
  punct(out, ';');
  return true;
}

}  // namespace lorewrit::expand
