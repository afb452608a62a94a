// Syntax records of a derive input. Records point into the input trees by
// index, so every piece of syntax keeps its tokens and spans; the where
// clause is built of `Tok`s so that generated predicates and bounds can be
// mixed with the item's own tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "syntax/tokens.hpp"

namespace lorewrit::syntax {

// One token of built syntax: an input tree copied unchanged, or a new
// identifier or punctuation character.
struct Tok {
  enum class Kind : std::uint8_t { Copy, Ident, Punct };

  static Tok copy(Index tree) { return Tok{Kind::Copy, tree, {}, 0, Spacing::Alone, Span::call_site()}; }
  // `name` must outlive the record (a literal, or text of the input).
  static Tok ident(std::string_view name, Span span) {
    return Tok{Kind::Ident, 0, name, 0, Spacing::Alone, span};
  }
  static Tok punct(char c, Spacing spacing, Span span) {
    return Tok{Kind::Punct, 0, {}, c, spacing, span};
  }

  void print(TokenStream& out) const;

  Kind kind = Kind::Copy;
  Index tree = 0;
  std::string_view name;
  char ch = 0;
  Spacing spacing = Spacing::Alone;
  Span span;
};

using Toks = std::vector<Tok>;

// Copies of the input trees in [begin, end) at one level.
Toks copy_range(const TokenTrees& trees, Index begin, Index end);
void print(const Toks& toks, TokenStream& out);

// A list element and the separator that follows it, if any.
template <class T>
struct Punctuated {
  T value;
  std::optional<Tok> punct;
};

enum class BoundKind : std::uint8_t { Trait, Lifetime, Verbatim };

struct Bound {
  BoundKind kind;
  Toks tokens;
};

struct TypePredicate {
  Toks binder;         // `for<...>`, or empty
  Toks bounded_type;
  // The identifier the bounded type consists of, when it is a plain path of
  // one segment without arguments.
  std::optional<Index> bounded_ident;
  Tok colon;
  std::vector<Punctuated<Bound>> bounds;
};

struct Predicate {
  bool is_lifetime;  // lifetime predicates are kept as tokens only
  Toks lifetime_tokens;
  TypePredicate type;
};

struct WhereClause {
  Tok where_token;
  std::vector<Punctuated<Predicate>> predicates;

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
  Index bounds_end;  // end of the bounds (or a const's type), before a default
  std::vector<Bound> bounds;  // type parameters only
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
  Index first;  // first token of the item as printed back
  Index last;   // its last token: the body group, or the final `;`
};

}  // namespace lorewrit::syntax
