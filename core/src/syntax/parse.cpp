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

#include <string>
#include <utility>

#include "syntax/cursor.hpp"
#include "syntax/literal.hpp"

namespace lorewrit::syntax {
namespace {

class Parser {
 public:
  explicit Parser(const TokenTrees& trees) : trees_(trees) {}

  bool derive_input(DeriveInput& item);
  SpannedError take_error() { return std::move(*error_); }

 private:
  bool fail(Span at, std::string message) {
    if (!error_) error_ = SpannedError{std::move(message), at, at};
    return false;
  }
  bool fail_here(const Cursor& c, const char* expected) {
    if (c.at_end()) {
      return fail(c.end_span(), std::string("unexpected end of input, expected ") + expected);
    }
    return fail(Span::of(c.peek()), std::string("expected ") + expected);
  }

  bool attributes(Cursor& c, std::vector<Attribute>& out);
  // Skips a visibility; true when it consisted of any tokens.
  bool visibility(Cursor& c);
  bool ident(Cursor& c, Index& out);
  bool generics(Cursor& c, Generics& out);
  bool generic_param(Cursor& c, GenericParam& out);
  bool param_bounds(Cursor& c, GenericParam& out);
  bool where_clause(Cursor& c, WhereClause& out);
  bool predicate(Cursor& c, Predicate& out);
  bool named_fields(Index group, Fields& out);
  bool unnamed_fields(Index group, Fields& out);
  bool variants(Index group, std::vector<Variant>& out);

  // Skips an expression up to a `,` outside angle brackets; `last` becomes
  // its last tree.
  void skip_expression(Cursor& c, Index& last);
  // Skips trees up to the first one at angle depth 0 for which `stop` holds
  // (or the end); returns whether anything was skipped.
  template <class Stop>
  bool skip_until(Cursor& c, Stop stop);
  // A where clause ends at the body's braces or at the `;` of a tuple or
  // unit struct; neither can stand at angle depth 0 inside a predicate.
  static bool ends_where_clause(const Cursor& c) {
    return c.at_end() || c.peek_punct(';') || c.peek_group(Delimiter::Brace);
  }
  BoundKind bound_kind(Index first) const;

  const TokenTrees& trees_;
  std::optional<SpannedError> error_;
};

template <class Stop>
bool Parser::skip_until(Cursor& c, Stop stop) {
  Index begin = c.pos();
  int depth = 0;
  bool after_arrow_head = false;  // the previous tree was a joint `-`
  while (!c.at_end()) {
    Index at = c.peek();
    // The `>` of `->` neither closes an angle bracket nor ends anything.
    bool arrow = after_arrow_head && trees_.is_punct(at, '>');
    if (depth == 0 && !arrow && stop(c)) break;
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

bool Parser::attributes(Cursor& c, std::vector<Attribute>& out) {
  while (c.peek_punct('#')) {
    Index pound = c.next();
    if (!c.peek_group(Delimiter::Bracket)) return fail_here(c, "`[`");
    Attribute attr{pound, c.next(), std::nullopt};
    attr.name = read_attribute(trees_, attr).single_ident;
    out.push_back(attr);
  }
  return true;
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
  auto ends_bound = [](const Cursor& at) {
    return at.peek_punct('+') || at.peek_punct(',') || at.peek_punct('>') || at.peek_punct('=');
  };
  while (!c.at_end() && !c.peek_punct(',') && !c.peek_punct('>') && !c.peek_punct('=')) {
    Index begin = c.pos();
    if (!skip_until(c, ends_bound)) return fail_here(c, "bound");
    out.has_bounds = true;
    out.has_trait_bound = out.has_trait_bound || bound_kind(begin) == BoundKind::Trait;
    if (!c.peek_punct('+')) break;
    c.next();
  }
  return true;
}

bool Parser::generic_param(Cursor& c, GenericParam& out) {
  out.begin = c.pos();
  std::vector<Attribute> attrs;
  if (!attributes(c, attrs)) return false;
  auto ends_param = [](const Cursor& at) {
    return at.peek_punct(',') || at.peek_punct('>') || at.peek_punct('=');
  };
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
    out.kind = GenericParam::Kind::Type;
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
    auto ends_default = [](const Cursor& at) { return at.peek_punct(',') || at.peek_punct('>'); };
    if (!skip_until(c, ends_default)) return fail_here(c, "default");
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
      out.params.push_back(std::move(param));
      return fail_here(c, "`,` or `>`");
    }
    out.params.push_back(std::move(param));
  }
  out.gt = c.next();
  return true;
}

bool Parser::predicate(Cursor& c, Predicate& out) {
  auto ends_predicate = [](const Cursor& at) {
    return at.peek_punct(',') || ends_where_clause(at);
  };
  Index begin = c.pos();
  if (c.peek_punct('\'')) {
    out.is_lifetime = true;
    skip_until(c, ends_predicate);
    out.begin = begin;
    out.end = c.pos();
    return true;
  }
  out.is_lifetime = false;
  TypePredicate& type = out.type;
  if (c.peek_ident("for") && c.has_second() && trees_.is_punct(c.second(), '<')) {
    c.next();
    c.next();
    auto closes = [](const Cursor& at) { return at.peek_punct('>'); };
    skip_until(c, closes);
    if (!c.peek_punct('>')) return fail_here(c, "`>`");
    c.next();
    type.binder_begin = begin;
    type.binder_end = c.pos();
  }
  Index type_begin = c.pos();
  auto ends_type = [&](const Cursor& at) { return at.peek_colon() || ends_predicate(at); };
  if (!skip_until(c, ends_type)) return fail_here(c, "type");
  if (!c.peek_colon()) return fail_here(c, "`:`");
  type.type_begin = type_begin;
  type.type_end = c.pos();
  std::optional<Index> single = single_tree(trees_, type_begin, c.pos());
  if (single && trees_.is_ident(*single)) type.bounded_ident = single;
  type.colon = Span::of(c.next());
  auto ends_bound = [&](const Cursor& at) { return at.peek_punct('+') || ends_predicate(at); };
  while (!ends_predicate(c)) {
    Index bound_begin = c.pos();
    if (!skip_until(c, ends_bound)) return fail_here(c, "bound");
    BoundEntry entry{Bound{bound_kind(bound_begin), bound_begin, c.pos(), Path{}}, {}};
    if (c.peek_punct('+')) entry.plus = Separator{true, Span::of(c.next())};
    bool more = entry.plus.present;
    type.bounds.push_back(std::move(entry));
    if (!more) break;
  }
  return true;
}

bool Parser::where_clause(Cursor& c, WhereClause& out) {
  out.trees = &trees_;
  out.where_token = c.next();
  while (!ends_where_clause(c)) {
    PredicateEntry entry{};
    if (!predicate(c, entry.predicate)) return false;
    if (c.peek_punct(',')) entry.comma = Separator{true, Span::of(c.next())};
    bool more = entry.comma.present;
    out.predicates.push_back(std::move(entry));
    if (!more) break;
  }
  if (!ends_where_clause(c)) return fail_here(c, "`,`");
  return true;
}

bool Parser::named_fields(Index group, Fields& out) {
  out.kind = FieldsKind::Named;
  Cursor c = Cursor::inside(trees_, group);
  auto ends_field = [](const Cursor& at) { return at.peek_punct(','); };
  while (!c.at_end()) {
    std::vector<Attribute> attrs;
    if (!attributes(c, attrs)) return false;
    visibility(c);
    if (c.peek_ident("unsafe") && c.has_second() && trees_.is_ident(c.second())) c.next();
    Index name;
    if (!ident(c, name)) return false;
    if (!c.peek_colon()) return fail_here(c, "`:`");
    c.next();
    if (!skip_until(c, ends_field)) return fail_here(c, "type");
    out.names.push_back(name);
    ++out.count;
    if (c.peek_punct(',')) c.next();
  }
  return true;
}

bool Parser::unnamed_fields(Index group, Fields& out) {
  out.kind = FieldsKind::Unnamed;
  Cursor c = Cursor::inside(trees_, group);
  auto ends_field = [](const Cursor& at) { return at.peek_punct(','); };
  while (!c.at_end()) {
    std::vector<Attribute> attrs;
    if (!attributes(c, attrs)) return false;
    visibility(c);
    if (!skip_until(c, ends_field)) return fail_here(c, "type");
    ++out.count;
    if (c.peek_punct(',')) c.next();
  }
  return true;
}

bool Parser::variants(Index group, std::vector<Variant>& out) {
  Cursor c = Cursor::inside(trees_, group);
  while (!c.at_end()) {
    Variant variant;
    variant.first = c.pos();
    if (!attributes(c, variant.attrs)) return false;
    visibility(c);
    // A visibility here is an error the compiler reports; the variant's own
    // syntax, where its errors point, starts at its attributes or its name.
    if (variant.attrs.empty()) variant.first = c.pos();
    if (!ident(c, variant.ident)) return false;
    variant.last = variant.ident;
    if (c.peek_group(Delimiter::Brace)) {
      variant.last = c.next();
      if (!named_fields(variant.last, variant.fields)) return false;
    } else if (c.peek_group(Delimiter::Parenthesis)) {
      variant.last = c.next();
      if (!unnamed_fields(variant.last, variant.fields)) return false;
    }
    if (c.peek_punct('=')) {
      c.next();
      Index begin = c.pos();
      skip_expression(c, variant.last);
      if (c.pos() == begin) return fail_here(c, "expression");
    }
    out.push_back(std::move(variant));
    if (c.peek_punct(',')) {
      c.next();
    } else if (!c.at_end()) {
      return fail_here(c, "`,`");
    }
  }
  return true;
}

bool Parser::derive_input(DeriveInput& item) {
  Cursor c(trees_, 0, trees_.size(), Span::call_site());
  if (!attributes(c, item.attrs)) return false;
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
  item.first = !item.attrs.empty() ? item.attrs.front().pound
               : has_visibility    ? after_attributes
                                   : c.pos();
  c.next();
  if (!ident(c, item.ident)) return false;
  if (!generics(c, item.generics)) return false;

  auto optional_where_clause = [&] {
    if (!c.peek_ident("where")) return true;
    item.generics.where_clause.emplace();
    return where_clause(c, *item.generics.where_clause);
  };
  if (item.kind == BodyKind::Struct && c.peek_group(Delimiter::Parenthesis)) {
    Index group = c.next();
    if (!unnamed_fields(group, item.fields)) return false;
    if (!optional_where_clause()) return false;
    if (!c.peek_punct(';')) return fail_here(c, "`;`");
    item.last = c.next();
  } else {
    if (!optional_where_clause()) return false;
    if (c.peek_group(Delimiter::Brace)) {
      item.last = c.next();
      bool read = item.kind == BodyKind::Enum ? variants(item.last, item.variants)
                                              : named_fields(item.last, item.fields);
      if (!read) return false;
    } else if (item.kind == BodyKind::Struct && c.peek_punct(';')) {
      item.fields.kind = FieldsKind::Unit;
      item.last = c.next();
    } else {
      return fail_here(c, item.kind == BodyKind::Struct ? "`{`, `(` or `;`" : "`{`");
    }
  }
  if (!c.at_end()) return fail(Span::of(c.peek()), "unexpected token");
  return true;
}

}  // namespace

Result<DeriveInput> parse_derive_input(const TokenTrees& trees) {
  Parser parser(trees);
  DeriveInput item{};
  if (!parser.derive_input(item)) return parser.take_error();
  return item;
}

std::optional<Index> single_tree(const TokenTrees& trees, Index begin, Index end) {
  while (begin < end && trees.end(begin) == end) {
    if (!trees.is_group(begin, Delimiter::None)) return begin;
    end = trees.end(begin);
    begin = begin + 1;
  }
  return std::nullopt;
}

AttributeMeta read_attribute(const TokenTrees& trees, const Attribute& attr) {
  AttributeMeta meta;
  Index begin = attr.bracket + 1;
  Index end = trees.end(attr.bracket);
  // `#[$meta]` arrives as one undelimited group inside the brackets.
  while (begin < end && trees.end(begin) == end && trees.is_group(begin, Delimiter::None)) {
    ++begin;
  }
  Cursor c(trees, begin, end, Span::of(attr.bracket));
  bool leading_separator = c.peek_path_separator();
  if (leading_separator) {
    c.next();
    c.next();
  }
  if (!c.peek_ident()) return meta;
  Index first = c.next();
  int segments = 1;
  while (c.peek_path_separator()) {
    c.next();
    c.next();
    if (!c.peek_ident()) return meta;
    c.next();
    ++segments;
  }
  if (c.at_end()) {
    meta.form = AttributeMeta::Form::Path;
  } else if (c.peek_punct('=')) {
    meta.form = AttributeMeta::Form::NameValue;
    meta.value_begin = trees.end(c.peek());
    meta.value_end = end;
  } else if (!c.peek_group(Delimiter::None) && trees.kind(c.peek()) == TokenKind::Group) {
    meta.args = c.next();
    meta.form = c.at_end() ? AttributeMeta::Form::List : AttributeMeta::Form::Other;
  } else {
    return meta;
  }
  if (!leading_separator && segments == 1) meta.single_ident = first;
  return meta;
}

bool attribute_is(const TokenTrees& trees, const Attribute& attr, std::string_view name) {
  return attr.name && trees.text(*attr.name) == name;
}

}  // namespace lorewrit::syntax
