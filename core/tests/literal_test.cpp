// String-literal values (parse/literal.hpp): escapes resolved, raw strings
// as written, anything that is no string literal refused.
#include "parse/literal.hpp"

#include <optional>
#include <string>

#include "support/harness.hpp"
#include "support/lexer.hpp"

namespace {

// The value as a string, or nothing when the text is no string literal.
std::optional<std::string> string_literal_value(const std::string& text) {
  lorewrit::syntax::Buffer scratch;
  lorewrit::syntax::Text value;
  if (!lorewrit::syntax::string_literal_value(lorewrit::syntax::Text(text.data(), text.size()),
                                              scratch, value)) {
    return std::nullopt;
  }
  return std::string(value.data(), value.size());
}

}  // namespace

TEST(string_literal_values) {
  struct Row {
    const char* text;
    std::string value;
  };
  const Row rows[] = {
      {"\"\"", ""},
      {"\"a\"", "a"},
      {"\"\\n\\r\\t\\\\\\'\\\"\"", "\n\r\t\\'\""},
      {"\"a\\0b\"", std::string("a\0b", 3)},
      {"\"\\x41\\x7f\\x00\"", std::string("A\x7f\0", 3)},
      {"\"\\u{41}\\u{e9}\\u{3000}\"", "A\u00e9\u3000"},
      {"\"\\u{1F600}\"", "\U0001F600"},
      {"\"\\u{1_F6_00}\"", "\U0001F600"},
      {"\"\\u{00_0041}\"", "A"},
      {"\"\\u{10FFFF}\"", "\U0010FFFF"},
      {"\"\\u{7b}\"", "{"},
      // Line continuation: backslash, newline, and the white space after it.
      {"\"a\\\n   b\"", "ab"},
      {"\"a\\\n \t\n  b\"", "ab"},
      {"\"a\\\nb\"", "ab"},
      {"\"a\nb\"", "a\nb"},
      {"\"é\U0001F600\"", "é\U0001F600"},
      // Raw strings as written.
      {"r\"a\\n\"", "a\\n"},
      {"r\"\"", ""},
      {"r#\"a\"b\"#", "a\"b"},
      {"r##\"a\"#b\"##", "a\"#b"},
      {"r#\"\\u{41}\"#", "\\u{41}"},
  };
  for (const Row& row : rows) {
    SCOPE(row.text);
    CHECK_EQ(string_literal_value(row.text), std::optional<std::string>(row.value));
  }
}

TEST(string_literal_invalid_texts) {
  const char* texts[] = {
      "",
      "\"",
      "\"abc",
      "abc",
      "1",
      "'c'",
      "b\"x\"",
      "br\"x\"",
      "c\"x\"",
      "cr\"x\"",
      "b'x'",
      "\"\\q\"",
      "\"\\x80\"",
      "\"\\xff\"",
      "\"\\x4\"",
      "\"\\u{}\"",
      "\"\\u{D800}\"",
      "\"\\u{110000}\"",
      "\"\\u{0000041}\"",
      "\"\\u41\"",
      "\"\\u{41\"",
      "\"\\\"",
      "\"a\"b\"",
      "r#\"a\"",
      "r#\"a\"##",
      "r\"a",
      "#\"a\"#",
      "\"a\" \"b\"",
  };
  for (const char* text : texts) {
    SCOPE(text);
    CHECK_EQ(string_literal_value(text), std::nullopt);
  }
}

TEST(string_literal_value_inverts_doc_escapes) {
  // What the compiler writes for a doc comment reads back as the text.
  const char* texts[] = {"plain", " it's \"q\" \\ \t", "\u00a0\u3000\u200b e\u0301 \U0001F600"};
  for (const char* text : texts) {
    SCOPE(text);
    CHECK_EQ(string_literal_value("\"" + lwtest::escape_debug(text) + "\""),
             std::optional<std::string>(text));
  }
  std::string controls("\0\x01\x7f", 3);
  CHECK_EQ(string_literal_value("\"" + lwtest::escape_debug(controls) + "\""),
           std::optional<std::string>(controls));
}
