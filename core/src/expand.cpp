// Implementation generation. Every generator returns tokens or passes the
// first failure up unchanged; only the entry turns an error into tokens.
// All fixed tokens carry the call-site span; the item's own tokens (its
// name, generics, field and variant names) are copied with their spans.
#include "expand.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "attr.hpp"
#include "syntax/print.hpp"

namespace lorewrit::expand {

using syntax::Bound;
using syntax::BoundEntry;
using syntax::BoundKind;
using syntax::Delimiter;
using syntax::FieldsKind;
using syntax::GenericParam;
using syntax::Predicate;
using syntax::PredicateEntry;
using syntax::Separator;
using syntax::Spacing;
using syntax::Span;
using syntax::SpannedError;
using syntax::TypePredicate;
using syntax::WhereClause;

namespace {

constexpr Span kCallSite = Span::call_site();

void punct(TokenStream& out, char c) {
  out.punct(c, Spacing::Alone, kCallSite);
}
void ident(TokenStream& out, std::string_view name) {
  out.ident(name, kCallSite);
}
void path_separator(TokenStream& out) {
  out.path_separator(kCallSite, kCallSite);
}

// `::core::fmt::<name>`
void core_fmt_path(TokenStream& out, std::string_view name) {
  path_separator(out);
  ident(out, "core");
  path_separator(out);
  ident(out, "fmt");
  path_separator(out);
  ident(out, name);
}

std::string unnamed_field(std::size_t index) {
  return "_" + std::to_string(index);
}

// `a, b` of named fields, or `_0, _1` of unnamed ones.
void field_bindings(TokenStream& out, const syntax::Fields& fields) {
  for (std::uint32_t i = 0; i < fields.count; ++i) {
    if (i > 0) punct(out, ',');
    if (fields.kind == FieldsKind::Named) {
      out.copy(fields.names[i]);
    } else {
      ident(out, unnamed_field(i));
    }
  }
}

// `impl<..> ::core::fmt::Display for Name<..> where .. { fn fmt(..) -> .. { «body» } }`
template <class Body>
TokenStream implementation(const TokenTrees& trees, const DeriveInput& input,
                           const WhereClause& where_clause, Body body) {
  TokenStream out;
  ident(out, "impl");
  syntax::print_impl_generics(trees, input.generics, out);
  core_fmt_path(out, "Display");
  ident(out, "for");
  out.copy(input.ident);
  syntax::print_type_generics(trees, input.generics, out);
  where_clause.print(out);
  out.group(Delimiter::Brace, kCallSite, [&](TokenStream& impl_body) {
    ident(impl_body, "fn");
    ident(impl_body, "fmt");
    impl_body.group(Delimiter::Parenthesis, kCallSite, [](TokenStream& params) {
      punct(params, '&');
      ident(params, "self");
      punct(params, ',');
      ident(params, "formatter");
      punct(params, ':');
      punct(params, '&');
      ident(params, "mut");
      core_fmt_path(params, "Formatter");
    });
    impl_body.punct('-', Spacing::Joint, kCallSite);
    punct(impl_body, '>');
    core_fmt_path(impl_body, "Result");
    impl_body.group(Delimiter::Brace, kCallSite, body);
  });
  return out;
}

// `#[allow(unused_variables)]`
void allow_unused_variables(TokenStream& out) {
  punct(out, '#');
  out.group(Delimiter::Bracket, kCallSite, [](TokenStream& attr) {
    ident(attr, "allow");
    attr.group(Delimiter::Parenthesis, kCallSite,
               [](TokenStream& lints) { ident(lints, "unused_variables"); });
  });
}

TypeParams type_params(const syntax::Generics& generics) {
  TypeParams params;
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Type) params.push_back(&param);
  }
  return params;
}

bool has_trait_bound(const std::vector<BoundEntry>& bounds) {
  for (const BoundEntry& entry : bounds) {
    if (entry.bound.kind == BoundKind::Trait) return true;
  }
  return false;
}

}  // namespace

TokenStream specialization() {
  return TokenStream{};
}

Result<TokenStream> derive(const TokenTrees& trees, const DeriveInput& input) {
  Result<TokenStream> implementation = [&]() -> Result<TokenStream> {
    switch (input.kind) {
      case syntax::BodyKind::Struct:
        return impl_struct(trees, input, input.fields);
      case syntax::BodyKind::Enum:
        return impl_enum(trees, input, input.variants);
      case syntax::BodyKind::Union:
        break;
    }
    return SpannedError{"Unions are not supported", Span::of(input.first), Span::of(input.last)};
  }();
  if (!implementation.ok()) return std::move(implementation).failure();

  TokenStream out;
  punct(out, '#');
  out.group(Delimiter::Bracket, kCallSite, [](TokenStream& attr) {
    ident(attr, "allow");
    attr.group(Delimiter::Parenthesis, kCallSite, [](TokenStream& lints) {
      ident(lints, "non_upper_case_globals");
      punct(lints, ',');
      ident(lints, "unused_attributes");
      punct(lints, ',');
      ident(lints, "unused_qualifications");
    });
  });
  ident(out, "const");
  ident(out, "_");
  punct(out, ':');
  out.group(Delimiter::Parenthesis, kCallSite, [](TokenStream&) {});
  punct(out, '=');
  out.group(Delimiter::Brace, kCallSite, [&](TokenStream& block) {
    block.append(specialization());
    block.append(implementation.value());
  });
  punct(out, ';');
  return out;
}

Result<TokenStream> impl_struct(const TokenTrees& trees, const DeriveInput& input,
                                const syntax::Fields& fields) {
  WhereClause where_clause =
      generate_where_clause(trees, input.generics, input.generics.where_clause);
  attr::AttrsHelper helper(trees, input.attrs);
  Result<std::optional<attr::Display>> read = helper.display(input.attrs);
  if (!read.ok()) return std::move(read).failure();
  if (!read.value()) return TokenStream{};
  attr::Display display = *read.take();

  return implementation(trees, input, where_clause, [&](TokenStream& body) {
    allow_unused_variables(body);
    ident(body, "let");
    switch (fields.kind) {
      case FieldsKind::Named:
        ident(body, "Self");
        body.group(Delimiter::Brace, kCallSite,
                   [&](TokenStream& pattern) { field_bindings(pattern, fields); });
        break;
      case FieldsKind::Unnamed:
        ident(body, "Self");
        body.group(Delimiter::Parenthesis, kCallSite,
                   [&](TokenStream& pattern) { field_bindings(pattern, fields); });
        break;
      case FieldsKind::Unit:
        ident(body, "_");
        break;
    }
    punct(body, '=');
    ident(body, "self");
    punct(body, ';');
    display.emit(body);
  });
}

Result<TokenStream> impl_enum(const TokenTrees& trees, const DeriveInput& input,
                              const std::vector<syntax::Variant>& variants) {
  WhereClause where_clause =
      generate_where_clause(trees, input.generics, input.generics.where_clause);
  attr::AttrsHelper helper(trees, input.attrs);

  // Every variant is read before any missing-documentation test, so an
  // abort on a later variant wins over a missing doc on an earlier one.
  std::vector<std::optional<attr::VariantDisplay>> displays;
  displays.reserve(variants.size());
  bool any_display = false;
  for (const syntax::Variant& variant : variants) {
    Result<std::optional<attr::VariantDisplay>> read =
        helper.display_with_input(input.attrs, variant.attrs);
    if (!read.ok()) return std::move(read).failure();
    any_display = any_display || read.value().has_value();
    displays.push_back(read.take());
  }

  if (variants.empty()) {
    return implementation(trees, input, where_clause, [](TokenStream& body) {
      ident(body, "unreachable");
      punct(body, '!');
      body.group(Delimiter::Parenthesis, kCallSite, [](TokenStream& args) {
        args.string_literal("empty enums cannot be instantiated and thus cannot be printed",
                            kCallSite);
      });
    });
  }
  if (!any_display) {
    return SpannedError{"Missing doc comments", Span::of(input.first), Span::of(input.last)};
  }

  // Only the first undocumented variant is reported.
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (!displays[i]) {
      const syntax::Variant& variant = variants[i];
      return SpannedError{"missing doc comment", Span::of(variant.first), Span::of(variant.last)};
    }
  }

  return implementation(trees, input, where_clause, [&](TokenStream& body) {
    allow_unused_variables(body);
    ident(body, "match");
    ident(body, "self");
    body.group(Delimiter::Brace, kCallSite, [&](TokenStream& arms) {
      for (std::size_t i = 0; i < variants.size(); ++i) {
        const syntax::Variant& variant = variants[i];
        ident(arms, "Self");
        path_separator(arms);
        arms.copy(variant.ident);
        if (variant.fields.kind == FieldsKind::Named) {
          arms.group(Delimiter::Brace, kCallSite,
                     [&](TokenStream& pattern) { field_bindings(pattern, variant.fields); });
        } else if (variant.fields.kind == FieldsKind::Unnamed) {
          arms.group(Delimiter::Parenthesis, kCallSite,
                     [&](TokenStream& pattern) { field_bindings(pattern, variant.fields); });
        }
        arms.punct('=', Spacing::Joint, kCallSite);
        punct(arms, '>');
        arms.group(Delimiter::Brace, kCallSite, [&](TokenStream& arm) { displays[i]->emit(arm); });
        punct(arms, ',');
        displays[i].reset();
      }
    });
  });
}

WhereClause generate_where_clause(const TokenTrees& trees, const syntax::Generics& generics,
                                  const std::optional<WhereClause>& where_clause) {
  WhereClause result = where_clause ? *where_clause : new_empty_where_clause(trees);
  ensure_where_clause_has_display_for_all_unconstrained_members(trees, result,
                                                                type_params(generics));
  return result;
}

void ensure_where_clause_has_display_for_all_unconstrained_members(const TokenTrees& trees,
                                                                   WhereClause& where_clause,
                                                                   const TypeParams& params) {
  ConstraintMap constraints = extract_trait_constraints_from_source(trees, where_clause, params);
  for (const Constraint& constraint : constraints) {
    if (!constraint.constrained) ensure_display_in_where_clause_for_type(where_clause, constraint);
  }
}

ConstraintMap extract_trait_constraints_from_source(const TokenTrees& trees,
                                                    const WhereClause& where_clause,
                                                    const TypeParams& params) {
  // Parameters are found by name through a sorted index, so that items with
  // thousands of parameters and predicates still take linear-logarithmic time.
  ConstraintMap constraints;
  std::vector<std::pair<std::string_view, std::size_t>> by_name;
  by_name.reserve(params.size());
  for (const GenericParam* param : params) {
    by_name.emplace_back(trees.text(param->name), constraints.size());
    constraints.push_back(Constraint{param->name, param->has_trait_bound, std::nullopt});
  }
  std::sort(by_name.begin(), by_name.end());
  // A name declared twice is one entry, the first declaration's.
  auto find = [&](std::string_view name) -> Constraint* {
    auto at =
        std::lower_bound(by_name.begin(), by_name.end(), std::make_pair(name, std::size_t{0}));
    return at != by_name.end() && at->first == name ? &constraints[at->second] : nullptr;
  };
  for (std::size_t i = 0; i < by_name.size(); ++i) {
    if (i > 0 && by_name[i].first == by_name[i - 1].first) {
      Constraint& first = constraints[by_name[i - 1].second];
      Constraint& repeated = constraints[by_name[i].second];
      first.constrained = first.constrained || repeated.constrained;
      repeated.constrained = true;  // never gets a predicate of its own
      by_name[i].second = by_name[i - 1].second;
    }
  }
  for (std::size_t i = 0; i < where_clause.predicates.size(); ++i) {
    const Predicate& predicate = where_clause.predicates[i].predicate;
    if (predicate.is_lifetime || !predicate.type.bounded_ident) continue;
    Constraint* constraint = find(trees.text(*predicate.type.bounded_ident));
    if (!constraint) continue;
    if (has_trait_bound(predicate.type.bounds)) constraint->constrained = true;
    if (!constraint->naming_predicate) constraint->naming_predicate = i;
  }
  return constraints;
}

void ensure_display_in_where_clause_for_type(WhereClause& where_clause,
                                             const Constraint& parameter) {
  // Further predicates naming the same parameter are left alone.
  if (parameter.naming_predicate) {
    add_display_constraint_to_type_predicate(
        where_clause.predicates[*parameter.naming_predicate].predicate.type);
    return;
  }
  TypePredicate predicate = new_empty_where_type_predicate(parameter.ident);
  add_display_constraint_to_type_predicate(predicate);
  append_where_clause_type_predicate(where_clause, std::move(predicate));
}

void add_display_constraint_to_type_predicate(TypePredicate& predicate) {
  Bound display{BoundKind::Trait, 0, 0, join_paths({"core", "fmt", "Display"})};
  if (!predicate.bounds.empty() && !predicate.bounds.back().plus.present) {
    predicate.bounds.back().plus = Separator{true, kCallSite};
  }
  predicate.bounds.push_back(BoundEntry{std::move(display), Separator{}});
}

void append_where_clause_type_predicate(WhereClause& where_clause, TypePredicate predicate) {
  if (!where_clause.predicates.empty() && !where_clause.predicates.back().comma.present) {
    where_clause.predicates.back().comma = Separator{true, kCallSite};
  }
  Predicate entry{false, 0, 0, std::move(predicate)};
  where_clause.predicates.push_back(PredicateEntry{std::move(entry), Separator{}});
}

TypePredicate new_empty_where_type_predicate(Index ident) {
  // The bounded type is the parameter's own identifier token, span and all.
  TypePredicate predicate;
  predicate.type_begin = ident;
  predicate.type_end = ident + 1;
  predicate.bounded_ident = ident;
  predicate.colon = kCallSite;
  return predicate;
}

WhereClause new_empty_where_clause(const TokenTrees& trees) {
  return WhereClause{&trees, std::nullopt, {}};
}

syntax::Path join_paths(const std::vector<std::string_view>& name_segments) {
  return syntax::Path{name_segments};
}

}  // namespace lorewrit::expand
