// Derive-input parser.
//
// A recursive-descent reader over the fixed shape of an item: attributes,
// visibility, keyword, name, generics, where clause, body. Nesting in the
// item's own grammar is bounded (item, body, variant fields), so the parser
// needs no recursion: within a level it steps over whole trees, and the
// parts it does not read (field types, bounds, discriminants, other
// attributes' arguments) are skipped as token ranges, tracking only angle
// brackets at that level. Methods return false after recording the first
// error; nothing is thrown.
#include "syntax/parse.hpp"

#include "syntax/cursor.hpp"

namespace lorewrit::syntax {
namespace {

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

bool ends_where_clause(const Cursor& c) {
  return c.at_end() || c.peek_punct(';') || c.peek_group(Delimiter::Brace);
}

bool stops(const Cursor& c, unsigned stop) {
  return ((stop & kComma) && c.peek_punct(',')) || ((stop & kGt) && c.peek_punct('>')) ||
         ((stop & kEq) && c.peek_punct('=')) || ((stop & kPlus) && c.peek_punct('+')) ||
         ((stop & kColon) && c.peek_colon()) || ((stop & kWhereEnd) && ends_where_clause(c));
}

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

bool Parser::skip_until(Cursor& c, unsigned stop) {
  Index begin = c.pos();
  int depth = 0;
  bool after_arrow_head = false;  // the previous tree was a joint `-`
  while (!c.at_end()) {
    Index at = c.peek();
    // The `>` of `->` neither closes an angle bracket nor ends anything.
    bool arrow = after_arrow_head && trees_.is_punct(at, '>');
    if (depth == 0 && !arrow && stops(c, stop)) break;
    after_arrow_head = trees_.is_punct(at, '-') && trees_.spacing(at) == Spacing::Joint;
    if (c.peek_path_separator()) {
      // One token: its second `:` is no colon that could end the range.
      c.next();
      c.next();
      continue;
    }
    if (trees_.is_punct(at, '<')) {
      ++depth;
    } else if (trees_.is_punct(at, '>') && !arrow && depth > 0) {
      --depth;
    }
    c.next();
  }
  return c.pos() != begin;
}

// In an expression `<` opens generic arguments only after `::`, where an
// operand may start (a qualified path `<T as Trait>::X`) and in the type of
// a cast; elsewhere it compares or shifts. Inside angle brackets all is a
// type, where every `<` opens and every `>` but that of `->` closes.
void Parser::skip_expression(Cursor& c, Index& last) {
  int depth = 0;
  bool operand = true;  // an operand may start at the current tree
  bool cast = false;    // in the type after `as`
  bool after_separator = false;
  bool after_arrow_head = false;
  bool after_shift_head = false;  // a joint `<` that opened nothing
  while (!c.at_end() && !(depth == 0 && c.peek_punct(','))) {
    Index at = c.peek();
    if (c.peek_path_separator()) {
      c.next();
      last = c.next();
      after_separator = true;
      operand = after_arrow_head = after_shift_head = false;
      continue;
    }
    bool arrow = after_arrow_head && trees_.is_punct(at, '>');
    bool closed = false;
    bool opened = false;
    if (trees_.is_punct(at, '<')) {
      opened = depth > 0 || after_separator || cast || (operand && !after_shift_head);
      if (opened) ++depth;
    } else if (trees_.is_punct(at, '>') && !arrow && depth > 0) {
      --depth;
      closed = depth == 0;
    }
    if (depth == 0) {
      if (trees_.is_ident(at, "as")) {
        cast = true;
      } else if (closed || !(trees_.is_ident(at) || trees_.is_punct(at, '*') ||
                             trees_.is_punct(at, '&') || trees_.is_punct(at, '\''))) {
        cast = false;
      }
    }
    operand = trees_.kind(at) == TokenKind::Punct && !closed && !trees_.is_punct(at, '?');
    after_arrow_head = trees_.is_punct(at, '-') && trees_.spacing(at) == Spacing::Joint;
    after_shift_head = !opened && trees_.is_punct(at, '<') && trees_.spacing(at) == Spacing::Joint;
    after_separator = false;
    last = c.next();
  }
}

BoundKind Parser::bound_kind(Index first) const {
  if (trees_.is_punct(first, '\'')) return BoundKind::Lifetime;
  if (trees_.is_ident(first, "use")) return BoundKind::Verbatim;
  // Parentheses around a bound do not change what it is: `(~const Tr)`.
  Index head = first;
  if (trees_.is_group(first, Delimiter::Parenthesis) && trees_.end(first) > first + 1) {
    head = first + 1;
  }
  if (trees_.is_punct(head, '~') || trees_.is_ident(head, "const") ||
      trees_.is_group(head, Delimiter::Bracket)) {
    // `~const Tr`, `const Tr` and `[const] Tr` are kept as tokens, not
    // read as trait bounds.
    return BoundKind::Verbatim;
  }
  return BoundKind::Trait;
}

bool Parser::attributes(Cursor& c, bool keep, Attributes& out) {
  out.begin = out.end = static_cast<Index>(item_.attr_records.size());
  while (c.peek_punct('#')) {
    Index pound = c.next();
    if (!c.peek_group(Delimiter::Bracket)) return fail_here(c, "`[`");
    Index bracket = c.next();
    if (!keep) continue;
    Attribute attr{pound, bracket, Attribute::Form::Other, kNone, 0, 0, 0};
    meta(attr);
    item_.attr_records.push(attr);
  }
  out.end = static_cast<Index>(item_.attr_records.size());
  return true;
}

void Parser::meta(Attribute& attr) const {
  Index begin = attr.bracket + 1;
  Index end = trees_.end(attr.bracket);
  // `#[$meta]` arrives as one undelimited group inside the brackets.
  while (begin < end && trees_.end(begin) == end && trees_.is_group(begin, Delimiter::None)) {
    ++begin;
  }
  Cursor c(trees_, begin, end, Span::of(attr.bracket));
  bool leading_separator = c.peek_path_separator();
  if (leading_separator) {
    c.next();
    c.next();
  }
  if (!c.peek_ident()) return;
  Index first = c.next();
  int segments = 1;
  while (c.peek_path_separator()) {
    c.next();
    c.next();
    if (!c.peek_ident()) return;
    c.next();
    ++segments;
  }
  if (c.at_end()) {
    attr.form = Attribute::Form::Path;
  } else if (c.peek_punct('=')) {
    attr.form = Attribute::Form::NameValue;
    attr.value_begin = trees_.end(c.peek());
    attr.value_end = end;
  } else if (!c.peek_group(Delimiter::None) && trees_.kind(c.peek()) == TokenKind::Group) {
    attr.args = c.next();
    attr.form = c.at_end() ? Attribute::Form::List : Attribute::Form::Other;
  } else {
    return;
  }
  if (!leading_separator && segments == 1) attr.name = first;
}

bool Parser::visibility(Cursor& c) {
  if (c.peek_group(Delimiter::None)) {
    // A `$vis` fragment: possibly empty, else it starts with `pub`.
    Cursor inner = Cursor::inside(trees_, c.peek());
    if (inner.at_end()) {
      c.next();
      return false;
    }
    if (inner.peek_ident("pub") || inner.peek_ident("crate")) c.next();
    return !inner.at_end();
  }
  if (!c.peek_ident("pub")) return false;
  c.next();
  if (!c.peek_group(Delimiter::Parenthesis)) return true;
  // `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; anything else
  // in parentheses is a tuple field's type.
  Cursor inner = Cursor::inside(trees_, c.peek());
  bool restricted = false;
  if (inner.peek_ident("in")) {
    restricted = true;
  } else if (inner.peek_ident("crate") || inner.peek_ident("self") || inner.peek_ident("super")) {
    inner.next();
    restricted = inner.at_end();
  }
  if (restricted) c.next();
  return true;
}

bool Parser::ident(Cursor& c, Index& out) {
  if (!c.peek_ident()) return fail_here(c, "identifier");
  out = c.next();
  return true;
}

bool Parser::param_bounds(Cursor& c, GenericParam& out) {
  while (!c.at_end() && !c.peek_punct(',') && !c.peek_punct('>') && !c.peek_punct('=')) {
    Index begin = c.pos();
    if (!skip_until(c, kPlus | kComma | kGt | kEq)) return fail_here(c, "bound");
    out.has_bounds = true;
    out.has_trait_bound = out.has_trait_bound || bound_kind(begin) == BoundKind::Trait;
    if (!c.peek_punct('+')) break;
    c.next();
  }
  return true;
}

bool Parser::generic_param(Cursor& c, GenericParam& out) {
  out = GenericParam{GenericParam::Kind::Type, c.pos(), 0, 0, kNone, 0, false, false, kNone};
  Attributes unused;
  if (!attributes(c, false, unused)) return false;
  const unsigned ends_param = kComma | kGt | kEq;
  if (c.peek_punct('\'')) {
    out.kind = GenericParam::Kind::Lifetime;
    out.name = c.next();
    Index name;
    if (!ident(c, name)) return false;
    out.name_end = c.pos();
    if (c.peek_colon()) {
      out.colon = c.next();
      skip_until(c, ends_param);
    }
  } else if (c.peek_ident("const")) {
    out.kind = GenericParam::Kind::Const;
    c.next();
    if (!ident(c, out.name)) return false;
    out.name_end = c.pos();
    if (!c.peek_colon()) return fail_here(c, "`:`");
    out.colon = c.next();
    if (!skip_until(c, ends_param)) return fail_here(c, "type");
  } else {
    if (!ident(c, out.name)) return false;
    out.name_end = c.pos();
    if (c.peek_colon()) {
      out.colon = c.next();
      if (!param_bounds(c, out)) return false;
    }
  }
  out.bounds_end = c.pos();
  if (c.peek_punct('=')) {
    c.next();
    if (!skip_until(c, kComma | kGt)) return fail_here(c, "default");
  }
  return true;
}

bool Parser::generics(Cursor& c, Generics& out) {
  if (!c.peek_punct('<')) return true;
  out.lt = c.next();
  while (!c.peek_punct('>')) {
    if (c.at_end()) return fail_here(c, "`>`");
    GenericParam param;
    if (!generic_param(c, param)) return false;
    if (c.peek_punct(',')) {
      param.comma = c.next();
    } else if (!c.peek_punct('>')) {
      out.params.push(param);
      return fail_here(c, "`,` or `>`");
    }
    out.params.push(param);
  }
  out.gt = c.next();
  return true;
}

bool Parser::predicate(Cursor& c, WhereClause& where, Predicate& out) {
  const unsigned ends_predicate = kComma | kWhereEnd;
  Index begin = c.pos();
  if (c.peek_punct('\'')) {
    out.is_lifetime = true;
    skip_until(c, ends_predicate);
    out.begin = begin;
    out.end = c.pos();
    return true;
  }
  if (c.peek_ident("for") && c.has_second() && trees_.is_punct(c.second(), '<')) {
    c.next();
    c.next();
    skip_until(c, kGt);
    if (!c.peek_punct('>')) return fail_here(c, "`>`");
    c.next();
    out.binder_begin = begin;
    out.binder_end = c.pos();
  }
  Index type_begin = c.pos();
  if (!skip_until(c, kColon | ends_predicate)) return fail_here(c, "type");
  if (!c.peek_colon()) return fail_here(c, "`:`");
  out.type_begin = type_begin;
  out.type_end = c.pos();
  Index single = single_tree(trees_, type_begin, c.pos());
  if (single != kNone && trees_.is_ident(single)) out.bounded_ident = single;
  out.colon = Span::of(c.next());
  out.bounds_begin = out.bounds_end = static_cast<Index>(where.bounds.size());
  while (!stops(c, ends_predicate)) {
    Index bound_begin = c.pos();
    if (!skip_until(c, kPlus | ends_predicate)) return fail_here(c, "bound");
    Bound bound{bound_kind(bound_begin), bound_begin, c.pos(), Separator{}};
    if (c.peek_punct('+')) bound.plus = Separator{true, Span::of(c.next())};
    where.bounds.push(bound);
    out.bounds_end = static_cast<Index>(where.bounds.size());
    if (!bound.plus.present) break;
  }
  return true;
}

bool Parser::where_clause(Cursor& c, WhereClause& out) {
  out.where_token = c.next();
  while (!ends_where_clause(c)) {
    Predicate predicate;
    if (!this->predicate(c, out, predicate)) return false;
    if (c.peek_punct(',')) predicate.comma = Separator{true, Span::of(c.next())};
    out.predicates.push(predicate);
    if (!predicate.comma.present) break;
  }
  if (!ends_where_clause(c)) return fail_here(c, "`,`");
  return true;
}

// Named and unnamed fields differ only in the name and colon before the
// type.
bool Parser::fields(Index group, FieldsKind kind, Fields& out) {
  out.kind = kind;
  out.names = static_cast<Index>(item_.field_names.size());
  Cursor c = Cursor::inside(trees_, group);
  while (!c.at_end()) {
    Attributes unused;
    if (!attributes(c, false, unused)) return false;
    visibility(c);
    if (kind == FieldsKind::Named) {
      if (c.peek_ident("unsafe") && c.has_second() && trees_.is_ident(c.second())) c.next();
      Index name;
      if (!ident(c, name)) return false;
      if (!c.peek_colon()) return fail_here(c, "`:`");
      c.next();
      item_.field_names.push(name);
    }
    if (!skip_until(c, kComma)) return fail_here(c, "type");
    ++out.count;
    if (c.peek_punct(',')) c.next();
  }
  return true;
}

bool Parser::variants(Index group) {
  Cursor c = Cursor::inside(trees_, group);
  while (!c.at_end()) {
    Variant variant{};
    variant.first = c.pos();
    if (!attributes(c, true, variant.attrs)) return false;
    visibility(c);
    // A visibility here is an error the compiler reports; the variant's own
    // syntax, where its errors point, starts at its attributes or its name.
    if (variant.attrs.begin == variant.attrs.end) variant.first = c.pos();
    if (!ident(c, variant.ident)) return false;
    variant.last = variant.ident;
    if (c.peek_group(Delimiter::Brace)) {
      variant.last = c.next();
      if (!fields(variant.last, FieldsKind::Named, variant.fields)) return false;
    } else if (c.peek_group(Delimiter::Parenthesis)) {
      variant.last = c.next();
      if (!fields(variant.last, FieldsKind::Unnamed, variant.fields)) return false;
    }
    if (c.peek_punct('=')) {
      c.next();
      Index begin = c.pos();
      skip_expression(c, variant.last);
      if (c.pos() == begin) return fail_here(c, "expression");
    }
    item_.variants.push(variant);
    if (c.peek_punct(',')) {
      c.next();
    } else if (!c.at_end()) {
      return fail_here(c, "`,`");
    }
  }
  return true;
}

bool Parser::derive_input() {
  DeriveInput& item = item_;
  Cursor c(trees_, 0, trees_.size(), Span::call_site());
  if (!attributes(c, true, item.attrs)) return false;
  Index after_attributes = c.pos();
  bool has_visibility = visibility(c);
  if (c.peek_ident("struct")) {
    item.kind = BodyKind::Struct;
  } else if (c.peek_ident("enum")) {
    item.kind = BodyKind::Enum;
  } else if (c.peek_ident("union")) {
    item.kind = BodyKind::Union;
  } else {
    return fail_here(c, "one of: `struct`, `enum`, `union`");
  }
  // Printed back, the item starts at its first attribute, else at its
  // visibility, else at its keyword.
  item.first = item.attrs.begin != item.attrs.end ? item.attr_records[item.attrs.begin].pound
               : has_visibility                   ? after_attributes
                                                  : c.pos();
  c.next();
  if (!ident(c, item.ident)) return false;
  if (!generics(c, item.generics)) return false;

  bool tuple = item.kind == BodyKind::Struct && c.peek_group(Delimiter::Parenthesis);
  if (tuple && !fields(c.next(), FieldsKind::Unnamed, item.fields)) return false;
  if (c.peek_ident("where")) {
    item.generics.has_where_clause = true;
    if (!where_clause(c, item.generics.where_clause)) return false;
  }
  if (tuple) {
    if (!c.peek_punct(';')) return fail_here(c, "`;`");
    item.last = c.next();
  } else if (c.peek_group(Delimiter::Brace)) {
    item.last = c.next();
    bool read = item.kind == BodyKind::Enum ? variants(item.last)
                                            : fields(item.last, FieldsKind::Named, item.fields);
    if (!read) return false;
  } else if (item.kind == BodyKind::Struct && c.peek_punct(';')) {
    item.fields.kind = FieldsKind::Unit;
    item.last = c.next();
  } else {
    return fail_here(c, item.kind == BodyKind::Struct ? "`{`, `(` or `;`" : "`{`");
  }
  if (!c.at_end()) return fail(Span::of(c.peek()), "unexpected token");
  return true;
}

}  // namespace

bool parse_derive_input(const TokenTrees& trees, DeriveInput& item, Error& error) {
  return Parser(trees, item, error).derive_input();
}

Index single_tree(const TokenTrees& trees, Index begin, Index end) {
  while (begin < end && trees.end(begin) == end) {
    if (!trees.is_group(begin, Delimiter::None)) return begin;
    end = trees.end(begin);
    begin = begin + 1;
  }
  return kNone;
}

}  // namespace lorewrit::syntax
