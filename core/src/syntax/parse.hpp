// The derive-input parser and the attribute reader's view of attributes.
#pragma once

#include <optional>

#include "syntax/ast.hpp"
#include "syntax/result.hpp"
#include "syntax/tokens.hpp"

namespace lorewrit::syntax {

// Reads a whole struct, enum or union item. Any token sequence gets an
// answer: the item, or a spanned error at the first token it cannot read.
Result<DeriveInput> parse_derive_input(const TokenTrees& trees);

// An attribute's meta as `#[path]`, `#[path(...)]` / `[...]` / `{...}`, or
// `#[path = value]`.
struct AttributeMeta {
  enum class Form : std::uint8_t { Path, List, NameValue, Other };
  Form form = Form::Other;
  // The path's identifier when the path is exactly one plain identifier.
  std::optional<Index> single_ident;
  Index args = 0;         // List: the delimited group
  Index value_begin = 0;  // NameValue: the value's trees
  Index value_end = 0;
};

AttributeMeta read_attribute(const TokenTrees& trees, const Attribute& attr);

// True when the attribute's path is the single identifier `name`.
bool attribute_is(const TokenTrees& trees, const Attribute& attr, std::string_view name);

// The one tree in [begin, end), looking through undelimited groups that hold
// exactly one tree, as macro fragments arrive wrapped in them.
std::optional<Index> single_tree(const TokenTrees& trees, Index begin, Index end);

}  // namespace lorewrit::syntax
