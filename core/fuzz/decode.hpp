// The decoder of the `tokens` fuzz target: any bytes decode into a tree of
// input records, every byte an instruction: open or close a group, push an
// identifier, punctuation or literal, or push a ready-made fragment (an
// attribute, a lifetime, `::`) so that short inputs already reach past the
// item's head. Texts come from tables of the words and literal forms an item
// uses, or straight from the bytes, malformed literals included. The tree is
// always well formed, except when the first byte asks for corruption: then a
// few fields of a few records are overwritten, and `records` says what the
// core must make of them. The output differential (cargo xtask outdiff) decodes
// seeded random bytes with it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.hpp"
#include "lorewrit/abi.h"

namespace lorewrit::fuzz {

struct Decoded {
  std::vector<lw_token> tokens;
  std::string text;
  Records records = Records::Valid;
};

Decoded decode_records(const std::uint8_t* data, std::size_t size);

}  // namespace lorewrit::fuzz
