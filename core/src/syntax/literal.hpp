// Values of string literals, from the literal's text as the compiler prints
// it: `"..."` with escapes, or raw `r#"..."#`, either with an optional suffix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lorewrit::syntax {

// The value of a string literal (escapes resolved, a raw string as written),
// or nothing when `text` is no well-formed string literal: a byte or C
// string, a character, a number, or malformed text.
std::optional<std::string> string_literal_value(std::string_view text);

// Appends the UTF-8 encoding of a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace lorewrit::syntax
