// The contract every expansion must keep, checked from the outside through
// the C ABI. Shared by the fuzz targets, the replay driver and the stress
// driver: each builds input records its own way and hands them here.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "lorewrit/abi.h"

namespace lorewrit::fuzz {

// What a set of input records promises.
enum class Records {
  Valid,      // keeps every rule of the ABI: the core must read it
  Doubtful,   // breaks a rule the core need not enforce: either answer goes
  Malformed,  // would send the core out of bounds: it must refuse it
};

// Classifies records on their own, without asking the core.
Records classify(const std::vector<lw_token>& tokens, std::string_view text);

// The first broken rule of a token output (LW_STATUS_TOKENS) for records
// of `token_count` records: what broke and at which operation, or a null
// `what`. `utf8_input`: the input text was UTF-8, so the output's must be.
struct Violation {
  const char* what = nullptr;
  std::size_t op = 0;
};
Violation check_ops(const lw_output& out, std::size_t token_count, bool utf8_input);

// Expands the records (twice, to catch any state or nondeterminism) and
// checks the answer: well-formed tokens, or an abort with a message, and
// refusal exactly when the records demand it. A violation prints what broke
// and aborts the process, which is what the fuzzer reports.
void expand_and_check(const std::vector<lw_token>& tokens, std::string_view text, Records records);

}  // namespace lorewrit::fuzz
