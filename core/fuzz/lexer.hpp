// A forgiving lexer of Rust source into the core's input records, for the
// seeded fuzz target and the stress driver. It accepts any bytes at all and
// always produces records that keep the ABI's rules, so that every input
// reaches the parser: unmatched closers are dropped, open groups are closed
// at the end, an unterminated literal runs to the end of the input, and
// bytes that start no token are skipped.
//
// As the compiler does, doc comments become `#[doc = "..."]` with an
// escaped string literal and a lifetime becomes a joint `'` and an
// identifier. One extension: `«` and `»` delimit an undelimited group, the
// way a `macro_rules!` fragment reaches a derive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lorewrit/abi.h"

namespace lorewrit::fuzz {

struct Lexed {
  std::vector<lw_token> tokens;
  std::string text;
};

Lexed lex(std::string_view source);

}  // namespace lorewrit::fuzz
