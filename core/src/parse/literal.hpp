// Values of string literals, from the literal's text as the compiler prints
// it: `"..."` with escapes, or raw `r#"..."#`, either with an optional suffix.
#pragma once

#include "base/base.hpp"

namespace lorewrit::syntax {

// The value of a string literal (escapes resolved, a raw string as written)
// in `value`, or false when `text` is no well-formed string literal: a byte
// or C string, a character, a number, or malformed text. The value views
// `text` when it holds no escape, else `scratch`, which is overwritten.
bool string_literal_value(Text text, Buffer& scratch, Text& value);

}  // namespace lorewrit::syntax
