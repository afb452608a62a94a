// The attribute reader. The override wins over doc comments; a doc comment
// is read only from the first `doc` attribute, and more than one is misuse
// unless the item opts in with `#[ignore_extra_doc_attributes]`.
#include "attr.hpp"

#include <string_view>

#include "syntax/literal.hpp"
#include "syntax/parse.hpp"

namespace lorewrit::attr {

using syntax::Abort;
using syntax::AttributeMeta;
using syntax::Delimiter;
using syntax::Spacing;

namespace {

constexpr std::string_view kMultiLineMessage =
    "Multi-line comments are disabled by default by lorewrit. Please consider using block doc "
    "comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type next "
    "to the derive.";

Abort override_abort(std::string_view parser_message) {
  std::string message = "#[lorewrit(\"foo\")] must contain string arguments: Error(\"";
  message.append(parser_message);
  message.append("\")");
  return Abort{std::move(message)};
}

// The override's one string literal, as written, or the abort its
// arguments earn.
Result<StringLiteral> override_literal(const TokenTrees& trees, const Attribute& attr) {
  AttributeMeta meta = syntax::read_attribute(trees, attr);
  switch (meta.form) {
    case AttributeMeta::Form::Path:
      return override_abort("expected attribute arguments in parentheses: #[lorewrit(...)]");
    case AttributeMeta::Form::NameValue:
      return override_abort("expected parentheses: #[lorewrit(...)]");
    case AttributeMeta::Form::Other:
      return override_abort("unexpected token");
    case AttributeMeta::Form::List:
      break;
  }
  Index begin = meta.args + 1;
  Index end = trees.end(meta.args);
  if (begin == end) return override_abort("unexpected end of input, expected string literal");
  Index first_end = trees.end(begin);
  std::optional<Index> literal = syntax::single_tree(trees, begin, first_end);
  std::optional<std::string> value;
  if (literal && trees.is_literal(*literal))
    value = syntax::string_literal_value(trees.text(*literal));
  if (!value) return override_abort("expected string literal");
  if (first_end != end) return override_abort("unexpected token");
  return StringLiteral{std::move(*value), Span::of(*literal), *literal};
}

// The string literal of a `doc = "..."` attribute, if it has that form.
std::optional<Index> doc_literal(const TokenTrees& trees, const Attribute& attr) {
  AttributeMeta meta = syntax::read_attribute(trees, attr);
  if (meta.form != AttributeMeta::Form::NameValue) return std::nullopt;
  std::optional<Index> literal = syntax::single_tree(trees, meta.value_begin, meta.value_end);
  if (!literal || !trees.is_literal(*literal)) return std::nullopt;
  return literal;
}

// Decodes the UTF-8 character starting at `s[i]`; an invalid byte decodes
// as itself, which is never white space.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  std::size_t n = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  if (n == 0 || i + n > s.size()) {
    length = 1;
    return 0xFFFD;
  }
  char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  length = n;
  return c;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t length = 1;
    if (!is_white_space(decode_at(s, i, length))) break;
    i += length;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    // Back to the lead byte of the last character, at most three bytes.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t length = 1;
    char32_t c = decode_at(s, start, length);
    if (start + length != end) {
      start = end - 1;
      c = 0xFFFD;
    }
    if (!is_white_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  return trim_end(trim_start(s));
}

}  // namespace

std::string doc_text(std::string_view value) {
  std::string joined;
  bool first = true;
  while (!value.empty()) {
    std::size_t newline = value.find('\n');
    std::string_view line = value.substr(0, newline);
    if (newline != std::string_view::npos) {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      value.remove_prefix(newline + 1);
    } else {
      value = {};
    }
    line = trim(line);
    while (!line.empty() && line.front() == '*') line.remove_prefix(1);
    line = trim(line);
    if (!first) joined.push_back('\n');
    joined.append(line);
    first = false;
  }
  return std::string(trim(joined));
}

void StringLiteral::print(TokenStream& out) const {
  if (token) {
    out.copy(*token);
  } else {
    out.string_literal(value, span);
  }
}

void Display::emit(TokenStream& out) const {
  out.ident("write", Span::call_site());
  out.punct('!', Spacing::Alone, Span::call_site());
  out.group(Delimiter::Parenthesis, Span::call_site(), [&](TokenStream& args) {
    args.ident("formatter", Span::call_site());
    args.punct(',', Spacing::Alone, Span::call_site());
    format_literal.print(args);
    args.append(arguments);
  });
}

void VariantDisplay::emit(TokenStream& out) const {
  if (enum_display) {
    enum_display->emit(out);
    out.punct('?', Spacing::Alone, Span::call_site());
    out.punct(';', Spacing::Alone, Span::call_site());
    out.ident("write", Span::call_site());
    out.punct('!', Spacing::Alone, Span::call_site());
    out.group(Delimiter::Parenthesis, Span::call_site(), [](TokenStream& args) {
      args.ident("formatter", Span::call_site());
      args.punct(',', Spacing::Alone, Span::call_site());
      args.string_literal(": ", Span::call_site());
    });
    out.punct('?', Spacing::Alone, Span::call_site());
    out.punct(';', Spacing::Alone, Span::call_site());
  }
  variant_display.emit(out);
}

AttrsHelper::AttrsHelper(const TokenTrees& trees, const std::vector<Attribute>& attributes)
    : trees_(&trees) {
  for (const Attribute& attr : attributes) {
    if (syntax::attribute_is(trees, attr, "ignore_extra_doc_attributes")) {
      ignore_extra_doc_attributes_ = true;
    }
    if (syntax::attribute_is(trees, attr, "prefix_enum_doc_attributes")) {
      prefix_enum_doc_attributes_ = true;
    }
  }
}

Result<std::optional<Display>> AttrsHelper::display(
    const std::vector<Attribute>& attributes) const {
  const TokenTrees& trees = *trees_;
  for (const Attribute& attr : attributes) {
    if (!syntax::attribute_is(trees, attr, "lorewrit")) continue;
    Result<StringLiteral> literal = override_literal(trees, attr);
    if (!literal.ok()) return std::move(literal).failure();
    Display display{literal.take(), TokenStream{}};
    display.expand_shorthand();
    return std::optional<Display>(std::move(display));
  }

  const Attribute* first_doc = nullptr;
  std::size_t docs = 0;
  for (const Attribute& attr : attributes) {
    if (!syntax::attribute_is(trees, attr, "doc")) continue;
    if (!first_doc) first_doc = &attr;
    ++docs;
  }
  if (docs > 1 && !ignore_extra_doc_attributes_) return Abort{std::string(kMultiLineMessage)};
  if (!first_doc) return std::optional<Display>();

  std::optional<Index> literal = doc_literal(trees, *first_doc);
  std::optional<std::string> value;
  if (literal) value = syntax::string_literal_value(trees.text(*literal));
  if (!value) return Abort{"not implemented"};
  Display display{StringLiteral{doc_text(*value), Span::of(*literal), std::nullopt}, TokenStream{}};
  display.expand_shorthand();
  return std::optional<Display>(std::move(display));
}

Result<std::optional<VariantDisplay>> AttrsHelper::display_with_input(
    const std::vector<Attribute>& enum_attributes,
    const std::vector<Attribute>& variant_attributes) {
  if (prefix_enum_doc_attributes_ && !enum_display_) {
    Result<std::optional<Display>> read = display(enum_attributes);
    if (!read.ok()) return std::move(read).failure();
    if (!read.value()) {
      return Abort{
          "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
          "attribute or add a doc comment to the enum itself."};
    }
    enum_display_ = read.take();
  }
  std::optional<Display> enum_display = enum_display_;
  Result<std::optional<Display>> read = display(variant_attributes);
  if (!read.ok()) return std::move(read).failure();
  if (!read.value()) return std::optional<VariantDisplay>();
  return std::optional<VariantDisplay>(VariantDisplay{std::move(enum_display), *read.take()});
}

}  // namespace lorewrit::attr
