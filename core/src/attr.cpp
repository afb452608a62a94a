// The attribute reader. The override wins over doc comments; a doc comment
// is read only from the first `doc` attribute, and more than one is misuse
// unless the item opts in with `#[ignore_extra_doc_attributes]`. Each
// attribute's meta was read by the parser.
#include "attr.hpp"

#include "base/utf8.hpp"
#include "parse/literal.hpp"
#include "parse/parse.hpp"

namespace lorewrit::attr {

using syntax::Attribute;
using syntax::Buffer;
using syntax::FieldsKind;
using syntax::kNone;
using syntax::Text;

namespace {

constexpr const char* kMultiLineMessage =
    "Multi-line comments are disabled by default by lorewrit. Please consider using block doc "
    "comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type next "
    "to the derive.";

// A spanned error at the text's literal, not an abort: the item is at
// fault, and the error points into it.
bool displays_itself(Error& error, Span literal) {
  return error.spanned(literal, literal,
                       "`{self}` would display the value with this same implementation, which "
                       "would call itself without end: name a field, or use `{self:?}`");
}

bool override_abort(Error& error, Text parser_message) {
  return error.abort("#[lorewrit(\"foo\")] must contain string arguments: Error(\"", parser_message,
                     "\")");
}

// The override's one string literal, as written, and its value; or the
// abort its arguments earn.
bool override_literal(const TokenTrees& trees, const Attribute& attr, Buffer& scratch,
                      Index& literal, Text& value, Error& error) {
  switch (attr.form) {
    case Attribute::Form::Path:
      return override_abort(error, "expected attribute arguments in parentheses: #[lorewrit(...)]");
    case Attribute::Form::NameValue:
      return override_abort(error, "expected parentheses: #[lorewrit(...)]");
    case Attribute::Form::Other:
      return override_abort(error, "unexpected token");
    case Attribute::Form::List:
      break;
  }
  Index begin = attr.args + 1;
  Index end = trees.end(attr.args);
  if (begin == end) return override_abort(error, "unexpected end of input, expected string literal");
  Index first_end = trees.end(begin);
  literal = syntax::single_tree(trees, begin, first_end);
  if (literal == kNone || !trees.is_literal(literal) ||
      !syntax::string_literal_value(trees.text(literal), scratch, value)) {
    return override_abort(error, "expected string literal");
  }
  if (first_end != end) return override_abort(error, "unexpected token");
  return true;
}

// The string literal of a `doc = "..."` attribute, if it has that form.
Index doc_literal(const TokenTrees& trees, const Attribute& attr) {
  if (attr.form != Attribute::Form::NameValue) return kNone;
  Index literal = syntax::single_tree(trees, attr.value_begin, attr.value_end);
  if (literal == kNone || !trees.is_literal(literal)) return kNone;
  return literal;
}

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

Text trim_start(Text s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t length = 1;
    if (!is_white_space(syntax::decode_utf8(s.data(), s.size(), i, length))) break;
    i += length;
  }
  return s.substr(i);
}

Text trim_end(Text s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    // Back to the lead byte of the last character, at most three bytes.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t length = 1;
    std::uint32_t c = syntax::decode_utf8(s.data(), s.size(), start, length);
    if (start + length != end) {
      start = end - 1;
      c = syntax::kNotUtf8;
    }
    if (!is_white_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

Text trim(Text s) {
  return trim_end(trim_start(s));
}

// The doc comment's text as displayed: lines trimmed of Unicode white space
// and leading `*`s, joined with line feeds, trimmed as a whole. Written to
// `out`, which it views.
Text doc_text(Text value, Buffer& out) {
  out.clear();
  bool first = true;
  while (!value.empty()) {
    std::size_t newline = value.find('\n');
    Text line = value.substr(0, newline);
    if (newline != Text::npos) {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      value.remove_prefix(newline + 1);
    } else {
      value = Text();
    }
    line = trim(line);
    while (!line.empty() && line.front() == '*') line.remove_prefix(1);
    line = trim(line);
    if (!first) out.push('\n');
    out.append(line);
    first = false;
  }
  return trim(out.text());
}

// The fields a text's placeholders can name, by their bindings' names: a
// named field's identifier (a raw one without `r#`, the same name to the
// compiler), an unnamed field's `_0`, `_1`, ... Whether any placeholder
// asked tells whether the text's record depends on the fields.
class ItemFields final : public fmt::FieldNames {
 public:
  ItemFields(const TokenTrees& trees, const DeriveInput& item, const syntax::Fields& fields)
      : trees_(trees), item_(item), fields_(fields) {}

  bool contains(Text name) const override {
    asked_ = true;
    if (fields_.kind == FieldsKind::Unnamed) return fmt::is_unnamed_name(name, fields_.count);
    if (fields_.kind != FieldsKind::Named) return false;
    if (fields_.count <= 8) {
      for (std::uint32_t i = 0; i < fields_.count; ++i) {
        if (field_name(i) == name) return true;
      }
      return false;
    }
    // Many fields: sorted once, for texts with many placeholders.
    if (!sorted_) {
      sorted_names_.reserve(fields_.count);
      for (std::uint32_t i = 0; i < fields_.count; ++i) sorted_names_.add(field_name(i), i);
      sorted_names_.sort();
      sorted_ = true;
    }
    return sorted_names_.find(name) != sorted_names_.size();
  }

  bool asked() const { return asked_; }

 private:
  Text field_name(std::uint32_t i) const {
    Text text = trees_.text(item_.field_names[fields_.names + i]);
    if (text.size() > 2 && text[0] == 'r' && text[1] == '#') text.remove_prefix(2);
    return text;
  }

  const TokenTrees& trees_;
  const DeriveInput& item_;
  const syntax::Fields& fields_;
  mutable syntax::NameIndex sorted_names_;
  mutable bool sorted_ = false;
  mutable bool asked_ = false;
};

}  // namespace

AttrsHelper::AttrsHelper(const TokenTrees& trees, const DeriveInput& item, fmt::Texts& texts)
    : trees_(trees), item_(item), texts_(texts) {
  for (Index i = item.attrs.begin; i < item.attrs.end; ++i) {
    const Attribute& attr = item.attr_records[i];
    if (syntax::attribute_is(trees, attr, "ignore_extra_doc_attributes")) {
      ignore_extra_doc_attributes_ = true;
    }
    if (syntax::attribute_is(trees, attr, "prefix_enum_doc_attributes")) {
      prefix_enum_doc_attributes_ = true;
    }
  }
}

bool AttrsHelper::display(Attributes attributes, const syntax::Fields& fields, bool& found,
                          Display& out, Error& error) {
  Source source{};
  if (!read_text(attributes, found, source, error)) return false;
  if (!found) return true;
  return make_record(source, ItemFields(trees_, item_, fields), out, error);
}

bool AttrsHelper::read_text(Attributes attributes, bool& found, Source& out, Error& error) {
  found = false;
  for (Index i = attributes.begin; i < attributes.end; ++i) {
    const Attribute& attr = item_.attr_records[i];
    if (!syntax::attribute_is(trees_, attr, "lorewrit")) continue;
    Index literal = kNone;
    Text value;
    if (!override_literal(trees_, attr, literal_scratch_, literal, value, error)) return false;
    out = Source{value, Span::of(literal), literal};
    found = true;
    return true;
  }

  const Attribute* first_doc = nullptr;
  std::size_t docs = 0;
  for (Index i = attributes.begin; i < attributes.end; ++i) {
    const Attribute& attr = item_.attr_records[i];
    if (!syntax::attribute_is(trees_, attr, "doc")) continue;
    if (!first_doc) first_doc = &attr;
    ++docs;
  }
  if (docs > 1 && !ignore_extra_doc_attributes_) return error.abort(kMultiLineMessage);
  if (!first_doc) return true;

  Index literal = doc_literal(trees_, *first_doc);
  Text value;
  if (literal == kNone || !syntax::string_literal_value(trees_.text(literal), literal_scratch_, value)) {
    return error.abort("not implemented");
  }
  out = Source{doc_text(value, doc_scratch_), Span::of(literal), kNone};
  found = true;
  return true;
}

bool AttrsHelper::make_record(const Source& source, const fmt::FieldNames& fields, Display& out,
                              Error& error) {
  const bool is_override = source.override_literal != kNone;
  out = Display{StringLiteral{Slice{}, source.span, source.override_literal}, Slice{}};
  switch (fmt::expand_shorthand(source.value, fields, texts_, out.format_literal.value,
                                out.arguments)) {
    case fmt::Shorthand::Expanded:
      out.format_literal.token = kNone;
      break;
    case fmt::Shorthand::GaveUp:
      // An override's literal as written; a doc comment's processed text,
      // no arguments.
      if (!is_override) {
        out.format_literal.value = Slice{static_cast<std::uint32_t>(texts_.formats.size()),
                                         static_cast<std::uint32_t>(source.value.size())};
        texts_.formats.append(source.value);
      }
      break;
    case fmt::Shorthand::DisplaysItself:
      return displays_itself(error, out.format_literal.span);
  }
  return true;
}

bool AttrsHelper::display_with_input(Attributes enum_attributes, Attributes variant_attributes,
                                     const syntax::Fields& variant_fields, bool& found,
                                     VariantDisplay& out, Error& error) {
  const ItemFields fields(trees_, item_, variant_fields);
  if (prefix_enum_doc_attributes_ && !enum_text_read_) {
    bool has_display = false;
    Source source{};
    if (!read_text(enum_attributes, has_display, source, error)) return false;
    if (!has_display) {
      return error.abort(
          "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
          "attribute or add a doc comment to the enum itself.");
    }
    enum_text_.append(source.value);
    enum_source_ = Source{enum_text_.text(), source.span, source.override_literal};
    enum_text_read_ = true;
  }
  if (enum_text_read_ && !enum_display_kept_) {
    if (!make_record(enum_source_, fields, enum_display_, error)) return false;
    enum_display_kept_ = !fields.asked();
  }
  out.has_enum_display = enum_text_read_;
  out.enum_display = enum_display_;
  Source source{};
  if (!read_text(variant_attributes, found, source, error)) return false;
  if (!found) return true;
  return make_record(source, fields, out.variant_display, error);
}

}  // namespace lorewrit::attr
