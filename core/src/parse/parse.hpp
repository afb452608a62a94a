// The derive-input parser.
#pragma once

#include "parse/ast.hpp"
#include "tokens/tokens.hpp"

namespace lorewrit::syntax {

// Reads a whole struct, enum or union item. Any token sequence gets an
// answer: the item, or (false) a spanned error at the first token it cannot
// read.
bool parse_derive_input(const TokenTrees& trees, DeriveInput& item, Error& error);

// The one tree in [begin, end), looking through undelimited groups that hold
// exactly one tree, as macro fragments arrive wrapped in them; else none.
Index single_tree(const TokenTrees& trees, Index begin, Index end);

// True when the attribute's path is the single identifier `name`.
inline bool attribute_is(const TokenTrees& trees, const Attribute& attr, Text name) {
  return attr.name != kNone && trees.text(attr.name) == name;
}

}  // namespace lorewrit::syntax
