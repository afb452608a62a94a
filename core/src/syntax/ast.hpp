// Syntax records of a derive input. Records point into the input trees by
// index or index range, so every piece of syntax keeps its tokens and spans;
// the where clause also holds generated predicates and bounds beside the
// item's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "syntax/tokens.hpp"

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

// A generated path with a leading `::`: `::a::b`. Each `::` prints as a
// joint colon at the call site and an alone one at the mixed site, the names
// at the call site. The names must outlive the record.
struct Path {
  std::vector<std::string_view> segments;
};

// A bound: the item's tokens [begin, end), or a generated path.
struct Bound {
  BoundKind kind = BoundKind::Trait;
  Index begin = 0;
  Index end = 0;
  Path path;  // segments only for a generated bound
};

struct BoundEntry {
  Bound bound;
  Separator plus;
};

struct TypePredicate {
  Index binder_begin = 0;  // `for<...>`, or an empty range
  Index binder_end = 0;
  Index type_begin = 0;  // the bounded type
  Index type_end = 0;
  // The identifier the bounded type consists of, when it is a plain path of
  // one segment without arguments.
  std::optional<Index> bounded_ident;
  Span colon;
  std::vector<BoundEntry> bounds;
};

struct Predicate {
  bool is_lifetime = false;  // kept as the item's tokens [begin, end)
  Index begin = 0;
  Index end = 0;
  TypePredicate type;
};

struct PredicateEntry {
  Predicate predicate;
  Separator comma;
};

struct WhereClause {
  const TokenTrees* trees = nullptr;
  std::optional<Index> where_token;  // none: a new `where` at the call site
  std::vector<PredicateEntry> predicates;

  // Nothing when there are no predicates, else `where` and the predicates
  // with their separators as stored.
  void print(TokenStream& out) const;
};

struct GenericParam {
  enum class Kind : std::uint8_t { Lifetime, Type, Const };
  Kind kind;
  Index begin;     // first token, attributes included
  Index name;      // the `'` of a lifetime, else the identifier
  Index name_end;  // one past the name
  std::optional<Index> colon;
  Index bounds_end;              // end of the bounds (or a const's type), before a default
  bool has_bounds = false;       // type parameters: any bound after the colon
  bool has_trait_bound = false;  // type parameters: a trait bound among them
  std::optional<Index> comma;
};

struct Generics {
  std::optional<Index> lt;
  std::optional<Index> gt;
  std::vector<GenericParam> params;
  std::optional<WhereClause> where_clause;
};

struct Attribute {
  Index pound;
  Index bracket;
  // The identifier of the path when it is exactly one plain identifier,
  // read once by the parser since every reader asks for it.
  std::optional<Index> name;
};

enum class FieldsKind : std::uint8_t { Named, Unnamed, Unit };

struct Fields {
  FieldsKind kind = FieldsKind::Unit;
  std::vector<Index> names;  // identifiers of named fields
  std::uint32_t count = 0;   // number of fields of any kind
};

struct Variant {
  std::vector<Attribute> attrs;
  Index ident;
  Fields fields;
  Index first;  // first token, an attribute's `#` or the identifier
  Index last;   // last token of the variant, discriminant included
};

enum class BodyKind : std::uint8_t { Struct, Enum, Union };

struct DeriveInput {
  std::vector<Attribute> attrs;
  Index ident;
  Generics generics;
  BodyKind kind;
  Fields fields;                  // struct and union
  std::vector<Variant> variants;  // enum
  Index first;                    // first token of the item as printed back
  Index last;                     // its last token: the body group, or the final `;`
};

}  // namespace lorewrit::syntax
