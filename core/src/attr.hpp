// The attribute reader: the item's two flags and its display records, read
// from doc comments or a `#[lorewrit("...")]` override. It writes no
// tokens: the records are written out with the implementation.
#pragma once

#include "fmt.hpp"
#include "parse/ast.hpp"
#include "tokens/tokens.hpp"

namespace lorewrit::attr {

using syntax::Attributes;
using syntax::DeriveInput;
using syntax::Error;
using syntax::Index;
using syntax::Slice;
using syntax::Span;
using syntax::TokenTrees;

// A string literal of the output: the input's own token when it is used as
// written, else a new plain literal whose value is `value` in
// `fmt::Texts::formats`, at `span`.
struct StringLiteral {
  Slice value;
  Span span;
  Index token;  // or none
};

// What one write to the formatter prints: the format literal and the
// arguments that follow it: names in `fmt::Texts`, written at the literal's
// span.
struct Display {
  StringLiteral format_literal;
  Slice arguments;  // offset and count in `fmt::Texts::arguments`
};

// The display of one enum variant, with the enum's display as its prefix
// under `#[prefix_enum_doc_attributes]`.
struct VariantDisplay {
  bool has_enum_display;
  Display enum_display;
  Display variant_display;
};

class AttrsHelper {
 public:
  // Reads the item's flags; displays' texts go to `texts`.
  AttrsHelper(const TokenTrees& trees, const DeriveInput& item, fmt::Texts& texts);

  // The display record of an attribute list in `out`, and whether it has
  // one: none without a `lorewrit` or a `doc` attribute. Its placeholders
  // name `fields`. Misuse aborts (false, with `error` set).
  bool display(Attributes attributes, const syntax::Fields& fields, bool& found, Display& out,
               Error& error);

  // The display of one variant, whose fields its placeholders name; the
  // enum's display first when the enum carries `prefix_enum_doc_attributes`,
  // which names the same fields, as it is written in the variant's arm. The
  // enum's text is read once and kept for the later variants.
  bool display_with_input(Attributes enum_attributes, Attributes variant_attributes,
                          const syntax::Fields& variant_fields, bool& found, VariantDisplay& out,
                          Error& error);

 private:
  // A display text as found: its value, the span of its literal, and the
  // override's literal token, none for a doc comment.
  struct Source {
    syntax::Text value;
    Span span;
    Index override_literal;
  };
  bool read_text(Attributes attributes, bool& found, Source& out, Error& error);
  bool make_record(const Source& source, const fmt::FieldNames& fields, Display& out,
                   Error& error);

  const TokenTrees& trees_;
  const DeriveInput& item_;
  fmt::Texts& texts_;
  syntax::Buffer literal_scratch_;
  syntax::Buffer doc_scratch_;
  bool ignore_extra_doc_attributes_ = false;
  bool prefix_enum_doc_attributes_ = false;
  bool enum_text_read_ = false;
  syntax::Buffer enum_text_;
  Source enum_source_{};  // its value in `enum_text_`
  // Made once when no placeholder of it asked for a field, else for each
  // variant.
  bool enum_display_kept_ = false;
  Display enum_display_{};
};

}  // namespace lorewrit::attr
