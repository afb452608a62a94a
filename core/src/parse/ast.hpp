// Syntax records of a derive input. Records point into the input trees by
// index or index range, so every piece of syntax keeps its tokens and spans;
// lists are ranges of a few flat arrays that the item owns. The where clause
// also holds generated predicates and bounds beside the item's own.
#pragma once

#include "tokens/tokens.hpp"

namespace lorewrit::syntax {

// A separator after a list element (`+` after a bound, `,` after a
// predicate): the item's own, kept with its span, or a new one at the call
// site. Either way it prints alone, since in the item it may have been joint
// with a neighbour that the printed form does not keep (`T:;`).
struct Separator {
  bool present = false;
  Span span;
};

enum class BoundKind : std::uint8_t { Trait, Lifetime, Verbatim };

// One of the item's bounds: its tokens [begin, end).
struct Bound {
  BoundKind kind = BoundKind::Trait;
  Index begin = 0;
  Index end = 0;
  Separator plus;
};

// A where-clause predicate. A lifetime predicate is kept as the item's
// tokens [begin, end); a type predicate as its parts, its bounds a range of
// `WhereClause::bounds`, then possibly the generated display bound.
struct Predicate {
  bool is_lifetime = false;
  Index begin = 0;
  Index end = 0;
  Index binder_begin = 0;  // `for<...>`, or an empty range
  Index binder_end = 0;
  Index type_begin = 0;  // the bounded type
  Index type_end = 0;
  // The identifier the bounded type consists of, when it is a plain path of
  // one segment without arguments.
  Index bounded_ident = kNone;
  Span colon;
  Index bounds_begin = 0;
  Index bounds_end = 0;
  bool display_bound = false;  // the generated bound follows the item's
  Separator comma;
};

struct WhereClause {
  Index where_token = kNone;  // none: a new `where` at the call site
  Array<Predicate> predicates;
  Array<Bound> bounds;

  // Nothing when there are no predicates, else `where` and the predicates
  // with their separators as stored.
  void print(const TokenTrees& trees, TokenStream& out) const;
};

struct GenericParam {
  enum class Kind : std::uint8_t { Lifetime, Type, Const };
  Kind kind;
  Index begin;     // first token, attributes included
  Index name;      // the `'` of a lifetime, else the identifier
  Index name_end;  // one past the name
  Index colon;     // or none
  Index bounds_end;              // end of the bounds (or a const's type), before a default
  bool has_bounds;               // type parameters: any bound after the colon
  bool has_trait_bound;          // type parameters: a trait bound among them
  Index comma;                   // or none
};

struct Generics {
  Index lt = kNone;
  Index gt = kNone;
  Array<GenericParam> params;
  bool has_where_clause = false;
  WhereClause where_clause;
};

// An attribute with its meta, read once by the parser:
// `#[path]`, `#[path(...)]` / `[...]` / `{...}`, or `#[path = value]`.
struct Attribute {
  enum class Form : std::uint8_t { Path, List, NameValue, Other };
  Index pound;
  Index bracket;
  Form form;
  // The identifier of the path when it is exactly one plain identifier.
  Index name;
  Index args;         // List: the delimited group
  Index value_begin;  // NameValue: the value's trees
  Index value_end;
};

// A range of `DeriveInput::attr_records`.
struct Attributes {
  Index begin = 0;
  Index end = 0;
};

enum class FieldsKind : std::uint8_t { Named, Unnamed, Unit };

struct Fields {
  FieldsKind kind = FieldsKind::Unit;
  Index names = 0;          // named fields: their identifiers in `DeriveInput::field_names`
  std::uint32_t count = 0;  // number of fields of any kind
};

struct Variant {
  Attributes attrs;
  Index ident;
  Fields fields;
  Index first;  // first token, an attribute's `#` or the identifier
  Index last;   // last token of the variant, discriminant included
};

enum class BodyKind : std::uint8_t { Struct, Enum, Union };

struct DeriveInput {
  Attributes attrs;  // the item's own
  Index ident = 0;
  Generics generics;
  BodyKind kind = BodyKind::Struct;
  Fields fields;                  // struct and union
  Array<Variant> variants;        // enum
  Index first = 0;                // first token of the item as printed back
  Index last = 0;                 // its last token: the body group, or the final `;`
  Array<Attribute> attr_records;  // of the item and its variants
  Array<Index> field_names;       // of the struct or of every variant
};

}  // namespace lorewrit::syntax
