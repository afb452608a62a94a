// The attribute reader: the item's two flags and its display record, read
// from doc comments or a `#[lorewrit("...")]` override.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/result.hpp"
#include "syntax/tokens.hpp"

namespace lorewrit::attr {

using syntax::Attribute;
using syntax::Index;
using syntax::Result;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTrees;

// A string literal of the output: the input's own token when it is used as
// written, else a new plain literal with `value` at `span`.
struct StringLiteral {
  std::string value;
  Span span;
  std::optional<Index> token;

  void print(TokenStream& out) const;
};

// What one write to the formatter prints: the format literal and the
// arguments that follow it, each led by its comma.
struct Display {
  StringLiteral format_literal;
  TokenStream arguments;

  // Binds `{name}` and `{0}` placeholders to the fields' local names; see
  // fmt.cpp. Leaves the record unchanged when it cannot read the text.
  void expand_shorthand();
  // Appends `write!(formatter, «format literal» «arguments»)`.
  void emit(TokenStream& out) const;
};

// The display of one enum variant, with the enum's display as its prefix
// under `#[prefix_enum_doc_attributes]`.
struct VariantDisplay {
  std::optional<Display> enum_display;
  Display variant_display;

  void emit(TokenStream& out) const;
};

class AttrsHelper {
 public:
  AttrsHelper(const TokenTrees& trees, const std::vector<Attribute>& attributes);

  // The display record of an attribute list, or nothing when it has neither
  // a `lorewrit` nor a `doc` attribute. Misuse aborts.
  Result<std::optional<Display>> display(const std::vector<Attribute>& attributes) const;

  // The display of one variant; reads the enum's display first when the
  // enum carries `prefix_enum_doc_attributes`. The enum's display is read at
  // the first call and copied for the later ones: reading it again for every
  // variant would make an enum with many variants and a long doc quadratic.
  Result<std::optional<VariantDisplay>> display_with_input(
      const std::vector<Attribute>& enum_attributes,
      const std::vector<Attribute>& variant_attributes);

  bool ignore_extra_doc_attributes() const { return ignore_extra_doc_attributes_; }
  bool prefix_enum_doc_attributes() const { return prefix_enum_doc_attributes_; }

 private:
  const TokenTrees* trees_;
  bool ignore_extra_doc_attributes_ = false;
  bool prefix_enum_doc_attributes_ = false;
  std::optional<Display> enum_display_;  // once read
};

// The doc comment's text as displayed: lines trimmed of Unicode white space
// and leading `*`s, joined with line feeds, trimmed as a whole.
std::string doc_text(std::string_view value);

}  // namespace lorewrit::attr
