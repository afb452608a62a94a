// The attribute reader: the item's two flags and its display records, read
// from doc comments or a `#[lorewrit("...")]` override.
#pragma once

#include "fmt.hpp"
#include "syntax/ast.hpp"
#include "syntax/tokens.hpp"

namespace lorewrit::attr {

using syntax::Attributes;
using syntax::DeriveInput;
using syntax::Error;
using syntax::Index;
using syntax::Slice;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTrees;

// A string literal of the output: the input's own token when it is used as
// written, else a new plain literal whose value is `value` in
// `fmt::Texts::formats`, at `span`.
struct StringLiteral {
  Slice value;
  Span span;
  Index token;  // or none
};

// The generated `fmt`'s formatter parameter and every use of it: at the
// mixed site, so that a field named `formatter` cannot shadow it.
inline void formatter(TokenStream& out) {
  out.ident("formatter", Span::mixed_site());
}

// `::core::<name>` of a macro call, at the mixed site: it resolves in this
// crate's edition, and a `#![no_implicit_prelude]` module cannot hide it.
inline void core_macro_path(TokenStream& out, syntax::Text name) {
  out.path_separator(Span::mixed_site(), Span::mixed_site());
  out.ident("core", Span::mixed_site());
  out.path_separator(Span::mixed_site(), Span::mixed_site());
  out.ident(name, Span::mixed_site());
}

// The field pattern a write stands in, the struct's `let` or the variant's
// arm. An argument naming one of its fields resolves where the pattern bound
// it: that differs from the text's span when a macro wrote one of the two.
struct Bindings {
  const TokenTrees& trees;
  const DeriveInput& input;
  const syntax::Fields& fields;
};

// What one write to the formatter prints: the format literal and the
// arguments that follow it, each led by its comma: names in `fmt::Texts`,
// all at the literal's span.
struct Display {
  StringLiteral format_literal;
  Slice arguments;  // offset and count in `fmt::Texts::arguments`

  // Appends `write!(formatter, «format literal» «arguments»)`, each
  // argument located at the literal and resolved where `bindings` bound it.
  void emit(const fmt::Texts& texts, const Bindings& bindings, TokenStream& out) const;
};

// The display of one enum variant, with the enum's display as its prefix
// under `#[prefix_enum_doc_attributes]`.
struct VariantDisplay {
  bool has_enum_display;
  Display enum_display;
  Display variant_display;

  // The enum's text is written in the variant's arm: it names the
  // variant's fields.
  void emit(const fmt::Texts& texts, const Bindings& bindings, TokenStream& out) const;
};

class AttrsHelper {
 public:
  // Reads the item's flags; displays' texts go to `texts`.
  AttrsHelper(const TokenTrees& trees, const DeriveInput& item, fmt::Texts& texts);

  // The display record of an attribute list in `out`, and whether it has
  // one: none without a `lorewrit` or a `doc` attribute. Misuse aborts
  // (false, with `error` set).
  bool display(Attributes attributes, bool& found, Display& out, Error& error);

  // The display of one variant; reads the enum's display first when the
  // enum carries `prefix_enum_doc_attributes`, once: it is kept for the
  // later variants.
  bool display_with_input(Attributes enum_attributes, Attributes variant_attributes,
                          bool& found, VariantDisplay& out, Error& error);

 private:
  const TokenTrees& trees_;
  const DeriveInput& item_;
  fmt::Texts& texts_;
  syntax::Buffer literal_scratch_;
  syntax::Buffer doc_scratch_;
  bool ignore_extra_doc_attributes_ = false;
  bool prefix_enum_doc_attributes_ = false;
  bool enum_display_read_ = false;
  Display enum_display_{};
};

}  // namespace lorewrit::attr
