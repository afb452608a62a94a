// The derive-input parser's second half: generics, the where clause, and
// the token ranges it steps over unread (see parser.hpp).
#include "parse/parse.hpp"

#include "parse/parser.hpp"

namespace lorewrit::syntax {
namespace {

// Records generics and where clauses as token ranges, stepping over the types, bounds and
// expressions in them unread. Angle brackets arrive as plain punctuation rather than groups, so
// the two skipping methods count their depth by hand, while any other bracketed group is passed as
// one tree. `skip_until` takes a mask of stops and returns false when it skipped nothing; callers
// turn that into an error where something is required and ignore it where the grammar allows
// nothing. Each caller then looks at the tree it stopped on to decide how to go on.
bool ends_where_clause(const Cursor& c) {
  return c.at_end() || c.peek_punct(';') || c.peek_group(Delimiter::Brace);
}

bool stops(const Cursor& c, unsigned stop) {
  return ((stop & kComma) && c.peek_punct(',')) || ((stop & kGt) && c.peek_punct('>')) ||
         ((stop & kEq) && c.peek_punct('=')) || ((stop & kPlus) && c.peek_punct('+')) ||
         ((stop & kColon) && c.peek_colon()) || ((stop & kWhereEnd) && ends_where_clause(c));
}

}  // namespace

bool Parser::skip_until(Cursor& c, unsigned stop) {
  Index begin = c.pos();
  // With `kComma`, `Map<K, V>, C` is at depth 1 at the first comma and passes it; the `>` brings
  // the depth back to 0 and the second comma stops the skip.
  int depth = 0;
  bool after_arrow_head = false;  // the previous tree was a joint `-`
  while (!c.at_end()) {
    Index at = c.peek();
    // The `>` of `->` neither closes an angle bracket nor ends anything.
    bool arrow = after_arrow_head && trees_.is_punct(at, '>');
    // Tested before a `>` can lower the depth, so with `kGt` the bracket that closes the enclosing
    // list is left for the caller.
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
      // `last` follows each step, so it is the final tree once the loop ends; if nothing is
      // skipped it keeps the caller's value.
      last = c.next();
      after_separator = true;
      operand = after_arrow_head = after_shift_head = false;
      continue;
    }
    bool arrow = after_arrow_head && trees_.is_punct(at, '>');
    bool closed = false;
    bool opened = false;
    if (trees_.is_punct(at, '<')) {
      // In `1 << 2` the first `<` follows an operand and opens nothing; being joint, it also keeps
      // the second from opening. In `1 < <T as Tr>::X` the first stands alone, so the second opens
      // a qualified path.
      opened = depth > 0 || after_separator || cast || (operand && !after_shift_head);
      if (opened) ++depth;
    } else if (trees_.is_punct(at, '>') && !arrow && depth > 0) {
      --depth;
      closed = depth == 0;
    }
    if (depth == 0) {
      if (trees_.is_ident(at, "as")) {
        // The cast lasts through the names and pointer or reference marks of its type. In `x as u8
        // + y < z` the `+` ends it, so the `<` compares.
        cast = true;
      } else if (closed || !(trees_.is_ident(at) || trees_.is_punct(at, '*') ||
                             trees_.is_punct(at, '&') || trees_.is_punct(at, '\''))) {
        cast = false;
      }
    }
    // A punctuation mark is taken to leave an operand due, except a closing `>` and `?`, which end
    // one: in `a? < b` the `<` compares.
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
  // The size check keeps an empty `()` from being judged by the token after it.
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

bool Parser::param_bounds(Cursor& c, GenericParam& out) {
  while (!c.at_end() && !c.peek_punct(',') && !c.peek_punct('>') && !c.peek_punct('=')) {
    Index begin = c.pos();
    // The loop has ruled out the other stops, so this fails only on a `+` with no bound before it,
    // as in `T: + A`. A trailing `+` is accepted.
    if (!skip_until(c, kPlus | kComma | kGt | kEq)) return fail_here(c, "bound");
    out.has_bounds = true;
    out.has_trait_bound = out.has_trait_bound || bound_kind(begin) == BoundKind::Trait;
    if (!c.peek_punct('+')) break;
    c.next();
  }
  return true;
}

bool Parser::generic_param(Cursor& c, GenericParam& out) {
  // The start is taken before the attributes are read, so that printing from `begin` includes
  // them.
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
      // The result is ignored because `'a:` with nothing after the colon is valid.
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
  // Set before the default is read, which is how the impl form of the parameter prints without it.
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
    // The opening `<` is already consumed, so the first `>` at depth 0 is the binder's own.
    // `for<>` skips nothing and is accepted.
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
  // Set for `T`, also when it is wrapped in undelimited groups, but not for `T::Item` or `Vec<T>`,
  // which are several trees.
  if (single != kNone && trees_.is_ident(single)) out.bounded_ident = single;
  out.colon = Span::of(c.next());
  // The bounds of all predicates share one list. Both ends start equal, so `T:` without bounds
  // leaves an empty range.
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
    // Only a comma can lead to another predicate; after a trailing one the loop condition ends the
    // clause.
    if (!predicate.comma.present) break;
  }
  if (!ends_where_clause(c)) return fail_here(c, "`,`");
  return true;
}

}  // namespace lorewrit::syntax
