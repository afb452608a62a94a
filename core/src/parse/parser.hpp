// The derive-input parser, shared by its two halves: parse.cpp reads the
// item, its attributes and its body; parse_generics.cpp the generics, the
// where clause and the token ranges the parser steps over unread.
//
// A recursive-descent reader over the fixed shape of an item: attributes,
// visibility, keyword, name, generics, where clause, body. Nesting in the
// item's own grammar is bounded (item, body, variant fields), so the parser
// needs no recursion: within a level it steps over whole trees, and the
// parts it does not read (field types, bounds, discriminants, other
// attributes' arguments) are skipped as token ranges, tracking only angle
// brackets at that level. Methods return false after recording the first
// error; nothing is thrown.
#pragma once

#include "parse/ast.hpp"
#include "parse/cursor.hpp"
#include "tokens/tokens.hpp"

namespace lorewrit::syntax {

// What ends a skipped range at angle depth 0.
enum Stop : unsigned {
  kComma = 1,
  kGt = 2,
  kEq = 4,
  kPlus = 8,
  kColon = 16,  // a lone `:`
  // The end of a where clause: the body's braces or the `;` of a tuple or
  // unit struct; neither can stand at angle depth 0 inside a predicate.
  kWhereEnd = 32,
};

class Parser {
 public:
  Parser(const TokenTrees& trees, DeriveInput& item, Error& error)
      : trees_(trees), item_(item), error_(error) {}

  bool derive_input();

 private:
  bool fail(Span at, Text message, Text more = Text()) {
    return error_.spanned(at, at, message, more);
  }
  bool fail_here(const Cursor& c, Text expected) {
    if (c.at_end()) return fail(c.end_span(), "unexpected end of input, expected ", expected);
    return fail(Span::of(c.peek()), "expected ", expected);
  }

  // Reads attributes into the item's records when `keep`, else only checks
  // their form (those of fields and parameters are never looked at).
  bool attributes(Cursor& c, bool keep, Attributes& out);
  void meta(Attribute& attr) const;
  // Skips a visibility; true when it consisted of any tokens.
  bool visibility(Cursor& c);
  bool ident(Cursor& c, Index& out);
  bool generics(Cursor& c, Generics& out);
  bool generic_param(Cursor& c, GenericParam& out);
  bool param_bounds(Cursor& c, GenericParam& out);
  bool where_clause(Cursor& c, WhereClause& out);
  bool predicate(Cursor& c, WhereClause& where, Predicate& out);
  bool fields(Index group, FieldsKind kind, Fields& out);
  bool variants(Index group);

  // Skips an expression up to a `,` outside angle brackets; `last` becomes
  // its last tree.
  void skip_expression(Cursor& c, Index& last);
  // Skips trees up to the first one at angle depth 0 where `stop` holds (or
  // the end); returns whether anything was skipped.
  bool skip_until(Cursor& c, unsigned stop);
  BoundKind bound_kind(Index first) const;

  const TokenTrees& trees_;
  DeriveInput& item_;
  Error& error_;
};

}  // namespace lorewrit::syntax
