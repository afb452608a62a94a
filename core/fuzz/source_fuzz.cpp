// Fuzz target: the fuzz bytes read as Rust source. Seeded with derive
// inputs (corpus/), so mutations stay close to real items and reach every
// attribute form, generics and where clauses. The forgiving lexer always
// produces valid records, so the core must never refuse them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "support/lexer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lwtest::Tokens lexed = lwtest::lex(std::string_view(reinterpret_cast<const char*>(data), size),
                                     lwtest::Lexing::Forgiving);
  lorewrit::fuzz::expand_and_check(lexed.records, lexed.text, lorewrit::fuzz::Records::Valid);
  return 0;
}
