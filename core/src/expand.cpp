// Implementation generation: the dispatcher, the struct and enum
// generators and the where clause. The forms written come from output.hpp,
// whose holes are filled here with the item's own tokens (its name,
// generics, field and variant names, copied with their spans), the display
// records and the bindings of the fields. Every generator returns false
// with the first failure, which the entry turns into compile-error tokens
// or an abort (a partial stream is then dropped).
#include "expand.hpp"

#include "attr.hpp"
#include "output/output.hpp"
#include "print/print.hpp"

namespace lorewrit::expand {

using syntax::Array;
using syntax::BodyKind;
using syntax::Bound;
using syntax::DeriveInput;
using syntax::Error;
using syntax::FieldsKind;
using syntax::GenericParam;
using syntax::Index;
using syntax::kNone;
using syntax::NameIndex;
using syntax::Predicate;
using syntax::Separator;
using syntax::Span;
using output::Template;
using syntax::Text;
using syntax::TokenStream;
using syntax::TokenTrees;
using syntax::WhereClause;

namespace {

constexpr Span kCallSite = Span::call_site();

// The field pattern, after `Self` or the variant's name: the item's own
// field names in braces, `_0`, `_1`, ... in parentheses, nothing for a unit.
void field_pattern(TokenStream& out, const DeriveInput& input, const syntax::Fields& fields,
                   syntax::Buffer& scratch) {
  if (fields.kind == FieldsKind::Named) {
    Template names(out, output::kNamedFields);
    for (std::uint32_t i = 0; i < fields.count; ++i) {
      if (i > 0) output::emit(out, output::kFieldSeparator);
      out.copy(input.field_names[fields.names + i]);
    }
    names.finish();
  } else if (fields.kind == FieldsKind::Unnamed) {
    Template names(out, output::kUnnamedFields);
    for (std::uint32_t i = 0; i < fields.count; ++i) {
      if (i > 0) output::emit(out, output::kFieldSeparator);
      scratch.clear();
      fmt::append_unnamed_name(scratch, std::size_t{i});
      out.ident(scratch.text(), kCallSite);
    }
    names.finish();
  }
}

// The pattern a write stands in, the struct's `let` or the variant's arm.
// An argument naming one of its fields resolves where the pattern bound it:
// that differs from the text's span when a macro wrote one of the two.
struct Bindings {
  const TokenTrees& trees;
  const DeriveInput& input;
  const syntax::Fields& fields;
};

// Resolves the arguments, in `out` from operation `first` as `, name` pairs,
// where `bindings` bound their names; the others keep their span.
void resolve(const Bindings& bindings, const fmt::Texts& texts, syntax::Slice arguments,
             std::size_t first, TokenStream& out) {
  const syntax::Fields& fields = bindings.fields;
  auto name = [&](std::uint32_t i) {
    syntax::Slice s = texts.arguments[arguments.offset + i];
    return texts.names.slice(s.offset, s.length);
  };
  auto ident_op = [&](std::uint32_t i) { return first + 2 * std::size_t{i} + 1; };
  if (fields.kind == FieldsKind::Unnamed) {
    for (std::uint32_t i = 0; i < arguments.length; ++i) {
      if (fmt::is_unnamed_name(name(i), fields.count)) out.resolve_at(ident_op(i), kCallSite);
    }
    return;
  }
  if (fields.kind != FieldsKind::Named || arguments.length == 0) return;
  const Index* field_names = bindings.input.field_names.data() + fields.names;
  if (arguments.length <= 8) {
    // A few names: comparing each with every field costs less than sorting
    // them, and most comparisons end at the lengths.
    for (std::uint32_t f = 0; f < fields.count; ++f) {
      Text text = bindings.trees.text(field_names[f]);
      for (std::uint32_t i = 0; i < arguments.length; ++i) {
        if (name(i) == text) out.resolve_at(ident_op(i), Span::of(field_names[f]));
      }
    }
    return;
  }
  // Many names: sorted, so that each field, of which there may be many
  // too, is looked up in one binary search.
  NameIndex sorted;
  sorted.reserve(arguments.length);
  for (std::uint32_t i = 0; i < arguments.length; ++i) sorted.add(name(i), i);
  sorted.sort();
  for (std::uint32_t f = 0; f < fields.count; ++f) {
    Index field = field_names[f];
    Text text = bindings.trees.text(field);
    for (std::size_t at = sorted.find(text); at < sorted.size() && sorted[at].name == text; ++at) {
      out.resolve_at(ident_op(sorted[at].value), Span::of(field));
    }
  }
}

// `::core::write!(formatter, «literal», «argument», ...)`, each argument
// located at the literal and resolved where `bindings` bound it.
void write_display(const attr::Display& display, const fmt::Texts& texts,
                   const Bindings& bindings, TokenStream& out) {
  Template write(out, output::kWrite);
  const Span span = display.format_literal.span;
  if (display.format_literal.token != kNone) {
    out.copy(display.format_literal.token);
  } else {
    syntax::Slice value = display.format_literal.value;
    out.string_literal(texts.formats.slice(value.offset, value.length), span);
  }
  const std::size_t first = out.ops().size();
  for (std::uint32_t i = 0; i < display.arguments.length; ++i) {
    syntax::Slice name = texts.arguments[display.arguments.offset + i];
    Template argument(out, output::kArgument, span);
    out.ident(texts.names.slice(name.offset, name.length), span);
    argument.finish();
  }
  resolve(bindings, texts, display.arguments, first, out);
  write.finish();
}

// The enum's text is written in the variant's arm: it names the variant's
// fields.
void write_variant_display(const attr::VariantDisplay& display, const fmt::Texts& texts,
                           const Bindings& bindings, TokenStream& out) {
  if (!display.has_enum_display) {
    write_display(display.variant_display, texts, bindings, out);
    return;
  }
  Template prefixed(out, output::kPrefixedWrite);
  write_display(display.enum_display, texts, bindings, out);
  prefixed.next();
  write_display(display.variant_display, texts, bindings, out);
  prefixed.finish();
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
using Constraints = Array<Constraint>;
using TypeParams = Array<Index>;  // into `Generics::params`

bool has_trait_bound(const WhereClause& where_clause, const Predicate& predicate) {
  for (Index i = predicate.bounds_begin; i < predicate.bounds_end; ++i) {
    if (where_clause.bounds[i].kind == syntax::BoundKind::Trait) return true;
  }
  return false;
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
  predicate.display_bound = true;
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

Constraints extract_trait_constraints_from_source(const TokenTrees& trees,
                                                  const syntax::Generics& generics,
                                                  const WhereClause& where_clause,
                                                  const TypeParams& params) {
  // Parameters are found by name, so that items with thousands of
  // parameters and predicates still take linear-logarithmic time.
  Constraints constraints;
  NameIndex by_name;
  by_name.reserve(params.size());
  for (Index at : params) {
    const GenericParam& param = generics.params[at];
    by_name.add(trees.text(param.name), static_cast<std::uint32_t>(constraints.size()));
    constraints.push(Constraint{param.name, param.has_trait_bound, kNone});
  }
  by_name.sort();
  // A name declared twice is one parameter, the first declaration's: the
  // others count as constrained, so they never get a predicate.
  for (std::size_t i = 1; i < by_name.size(); ++i) {
    if (by_name[i].name == by_name[i - 1].name) {
      Constraint& first = constraints[by_name[by_name.find(by_name[i].name)].value];
      Constraint& repeated = constraints[by_name[i].value];
      first.constrained = first.constrained || repeated.constrained;
      repeated.constrained = true;
    }
  }
  for (std::size_t i = 0; i < where_clause.predicates.size(); ++i) {
    const Predicate& predicate = where_clause.predicates[i];
    if (predicate.is_lifetime || predicate.bounded_ident == kNone) continue;
    std::size_t at = by_name.find(trees.text(predicate.bounded_ident));
    if (at == by_name.size()) continue;
    Constraint& constraint = constraints[by_name[at].value];
    if (has_trait_bound(where_clause, predicate)) constraint.constrained = true;
    if (constraint.naming_predicate == kNone) {
      constraint.naming_predicate = static_cast<Index>(i);
    }
  }
  return constraints;
}

void ensure_where_clause_has_display_for_all_unconstrained_members(
    const TokenTrees& trees, const syntax::Generics& generics, WhereClause& where_clause,
    const TypeParams& params) {
  Constraints constraints =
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

// `impl<..> ::core::fmt::Display for Name<..> where .. { fn fmt(..) -> .. {`,
// left at the hole for the body of `fmt`.
void open_implementation(const TokenTrees& trees, DeriveInput& input, Template& implementation,
                         TokenStream& out) {
  generate_where_clause(trees, input.generics);
  syntax::print_impl_generics(trees, input.generics, out);
  implementation.next();
  out.copy(input.ident);
  implementation.next();
  syntax::print_type_generics(trees, input.generics, out);
  implementation.next();
  input.generics.where_clause.print(trees, out);
  implementation.next();
}

void specialization(TokenStream&) {}

bool impl_struct(const TokenTrees& trees, DeriveInput& input, TokenStream& out, Error& error) {
  fmt::Texts texts;
  attr::AttrsHelper helper(trees, input, texts);
  bool found = false;
  attr::Display display;
  if (!helper.display(input.attrs, input.fields, found, display, error)) return false;
  if (!found) return true;

  Template implementation(out, output::kImplementation);
  open_implementation(trees, input, implementation, out);
  output::emit(out, output::kAllowUnusedVariables);
  Template body(out, output::kStructBody);
  if (input.fields.kind == FieldsKind::Unit) {
    output::emit(out, output::kUnitStructPattern);
  } else {
    Template pattern(out, output::kStructPattern);
    syntax::Buffer scratch;
    field_pattern(out, input, input.fields, scratch);
    pattern.finish();
  }
  body.next();
  write_display(display, texts, Bindings{trees, input, input.fields}, out);
  body.finish();
  implementation.finish();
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
    if (!helper.display_with_input(input.attrs, variants[i].attrs, variants[i].fields, found,
                                   display, error)) {
      return false;
    }
    any_display = any_display || found;
    if (!found && undocumented == kNone) undocumented = static_cast<Index>(i);
    displays.push(display);
  }

  if (variants.empty()) {
    Template implementation(out, output::kImplementation);
    open_implementation(trees, input, implementation, out);
    output::emit(out, output::kEmptyEnumBody);
    implementation.finish();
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

  Template implementation(out, output::kImplementation);
  open_implementation(trees, input, implementation, out);
  output::emit(out, output::kAllowUnusedVariables);
  Template body(out, output::kMatchBody);
  syntax::Buffer scratch;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const syntax::Variant& variant = variants[i];
    Template arm(out, output::kArm);
    out.copy(variant.ident);
    arm.next();
    field_pattern(out, input, variant.fields, scratch);
    arm.next();
    write_variant_display(displays[i], texts, Bindings{trees, input, variant.fields}, out);
    arm.finish();
  }
  body.finish();
  implementation.finish();
  return true;
}

}  // namespace

bool derive(const TokenTrees& trees, DeriveInput& input, TokenStream& out, Error& error) {
  if (input.kind == BodyKind::Union) {
    return error.spanned(Span::of(input.first), Span::of(input.last), "Unions are not supported");
  }
  Template wrapper(out, output::kWrapper);
  specialization(out);
  bool ok = input.kind == BodyKind::Struct ? impl_struct(trees, input, out, error)
                                           : impl_enum(trees, input, out, error);
  if (!ok) return false;
  wrapper.finish();
  return true;
}

}  // namespace lorewrit::expand
