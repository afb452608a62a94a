// The output contract that the fuzz targets and the stress driver hold the
// core to (core/fuzz/check.cpp), on hand-made outputs: each rule must catch
// what breaks it and let the core's ordinary forms through.
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "support/harness.hpp"
#include "support/lexer.hpp"

namespace {

constexpr std::uint32_t C = LW_SPAN_CALL_SITE;
constexpr std::uint32_t M = LW_SPAN_MIXED_SITE;
constexpr std::uint32_t R = LW_SPAN_MIXED_RESOLUTION;

// One operation after `struct S;` (records 0 to 2).
std::string verdict(std::uint8_t kind, std::uint8_t detail, std::uint32_t span, std::uint32_t arg,
                    std::string_view text) {
  lw_op op{};
  op.kind = kind;
  op.detail = detail;
  op.span = span;
  op.arg = arg;
  op.text_len = static_cast<std::uint32_t>(text.size());
  lw_output out{};
  out.status = LW_STATUS_TOKENS;
  out.ops = &op;
  out.op_count = 1;
  out.text = text.data();
  out.text_len = text.size();
  lorewrit::fuzz::Violation v = lorewrit::fuzz::check_ops(out, 3, true);
  return v.what == nullptr ? "ok" : v.what;
}

}  // namespace

TEST(contract_of_resolutions) {
  struct Row {
    const char* what;
    std::uint8_t kind, detail;
    std::uint32_t span, arg;
    const char* text;
    const char* verdict;
  };
  const Row rows[] = {
      {"punct resolved where it stands", LW_OP_PUNCT, 0, 1, 1, ":", "ok"},
      {"punct resolved at the mixed site", LW_OP_PUNCT, 1, 1, M, ":", "ok"},
      {"punct resolved at a flagged record", LW_OP_PUNCT, 0, 1 | R, 2 | R, "!", "ok"},
      {"punct resolved out of range", LW_OP_PUNCT, 0, 1, 3, "!", "resolution span out of range"},
      {"punct resolved at a flagged record out of range", LW_OP_PUNCT, 0, 1, 3 | R, "!",
       "resolution span out of range"},
      {"identifier at a flagged record", LW_OP_IDENT, 0, 2 | R, 2 | R, "core", "ok"},
      {"identifier at a flagged record out of range", LW_OP_IDENT, 0, 3 | R, 0, "core",
       "span out of range"},
      {"group at a flagged record", LW_OP_GROUP, LW_DELIMITER_BRACE, 0 | R, 0, "", "ok"},
      // The text stands for the group's count of trees, which it miscounts.
      {"group counting a tree it does not hold", LW_OP_GROUP, LW_DELIMITER_BRACE, C, 0, "x",
       "group that miscounts its trees"},
      {"an operation past the group", 5, 0, C, 0, "", "unknown operation"},
  };
  for (const Row& row : rows) {
    SCOPE(row.what);
    CHECK_EQ(verdict(row.kind, row.detail, row.span, row.arg, row.text), std::string(row.verdict));
  }
}
