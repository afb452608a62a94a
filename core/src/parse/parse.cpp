// The derive-input parser's first half: the item, its attributes and its
// body (see parser.hpp).
#include "parse/parse.hpp"

#include "parse/parser.hpp"

namespace lorewrit::syntax {

// Reads one whole derive item in a single forward walk: the methods hand a cursor along in source
// order, and the contents of a group get a cursor of their own. What they find is stored in the
// item as token indices. Attribute records and field names go to flat lists on the item, where
// each owner remembers where its run starts, so one owner's records must be pushed without
// another's in between. A false result means the error is already recorded and callers return at
// once, except from `visibility`, whose false only says that none was there.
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

// Classifies the bracket's contents without ever failing: an early return leaves the form `Other`
// and no name, as `attributes` set them, so an unusual attribute is still recorded and raises no
// error.
void Parser::meta(Attribute& attr) const {
  Index begin = attr.bracket + 1;
  Index end = trees_.end(attr.bracket);
  // `#[$meta]` arrives as one undelimited group inside the brackets.
  while (begin < end && trees_.end(begin) == end && trees_.is_group(begin, Delimiter::None)) {
    // A group's contents follow it directly and end where it ends, so only `begin` has to move.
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
    // The value is not read, and the range may be empty: `#[a = ]` gives `value_begin ==
    // value_end`.
    attr.value_begin = trees_.end(c.peek());
    attr.value_end = end;
  } else if (!c.peek_group(Delimiter::None) && trees_.kind(c.peek()) == TokenKind::Group) {
    attr.args = c.next();
    // `#[a(b)]` is a list; `#[a(b) c]` has a token left over and becomes `Other`, though its
    // `args` and name are still set.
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
    // `pub (crate::T)` has tokens after `crate`, so the parentheses are a field's type and stay
    // unread for the caller.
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

// Named and unnamed fields differ only in the name and colon before the
// type.
bool Parser::fields(Index group, FieldsKind kind, Fields& out) {
  out.kind = kind;
  // Each named field pushes one name and adds one to `count`, so the names are the `count` entries
  // from here on. Unnamed fields push none.
  out.names = static_cast<Index>(item_.field_names.size());
  Cursor c = Cursor::inside(trees_, group);
  while (!c.at_end()) {
    Attributes unused;
    if (!attributes(c, false, unused)) return false;
    visibility(c);
    if (kind == FieldsKind::Named) {
      // `unsafe` is a qualifier only when another identifier follows; in `unsafe: T` it stays and
      // is read as the name.
      if (c.peek_ident("unsafe") && c.has_second() && trees_.is_ident(c.second())) c.next();
      Index name;
      if (!ident(c, name)) return false;
      if (!c.peek_colon()) return fail_here(c, "`:`");
      c.next();
      item_.field_names.push(name);
    }
    // Commas inside angle brackets do not end the type: `Map<K, V>` is one field. An empty type,
    // as in `a: ,`, is an error.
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
      // `skip_expression` reports nothing itself, so an unmoved cursor is what reveals an empty
      // discriminant, as in `A = ,`.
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
  // Saved before `visibility` moves the cursor, since an item without attributes starts here if it
  // has a visibility.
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
  // A tuple struct has its fields before the where clause, a braced body comes after it; hence the
  // two places that call `fields`.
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

bool parse_derive_input(const TokenTrees& trees, DeriveInput& item, Error& error) {
  return Parser(trees, item, error).derive_input();
}

Index single_tree(const TokenTrees& trees, Index begin, Index end) {
  // A first tree that ends at `end` is the only one in the range. With an undelimited group at 3
  // and a lone identifier at 4, both ending at 5, [3, 5) gives 4; `a::b` or an empty group gives
  // none.
  while (begin < end && trees.end(begin) == end) {
    if (!trees.is_group(begin, Delimiter::None)) return begin;
    end = trees.end(begin);
    begin = begin + 1;
  }
  return kNone;
}

}  // namespace lorewrit::syntax
