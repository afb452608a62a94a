// Fuzz target: the fuzz bytes decoded into a tree of token records
// (decode.hpp). The core must keep the output contract on every tree, and
// refuse exactly the corrupted records that would send it out of bounds.
#include <cstddef>
#include <cstdint>

#include "check.hpp"
#include "decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lorewrit::fuzz::Decoded decoded = lorewrit::fuzz::decode_records(data, size);
  lorewrit::fuzz::expand_and_check(decoded.tokens, decoded.text, decoded.records);
  return 0;
}
