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

TEST(contract_of_text_runs_and_resolutions) {
  struct Row {
    const char* what;
    std::uint8_t kind, detail;
    std::uint32_t span, arg;
    const char* text;
    const char* verdict;
  };
  const Row rows[] = {
      {"text run", LW_OP_TEXT, 0, C, 0, "impl<T> ::core::fmt::Display for S<T> {}", "ok"},
      {"empty text run", LW_OP_TEXT, 0, C, 0, "", "ok"},
      {"text run at the mixed site", LW_OP_TEXT, 0, M, 0, "a", "text run not at the call site"},
      {"text run at a record", LW_OP_TEXT, 0, 1, 0, "a", "text run not at the call site"},
      {"text run at a record out of range", LW_OP_TEXT, 0, 7, 0, "a", "span out of range"},
      {"text run with an arg", LW_OP_TEXT, 0, C, C, "a", "text run with a detail or arg"},
      {"text run with a detail", LW_OP_TEXT, 1, C, 0, "a", "text run with a detail or arg"},
      {"text run with a literal", LW_OP_TEXT, 0, C, 0, "f(\"x\")",
       "text run that the bridge refuses"},
      {"text run with a number", LW_OP_TEXT, 0, C, 0, "[u8; 4]",
       "text run that the bridge refuses"},
      {"text run with a lifetime", LW_OP_TEXT, 0, C, 0, "&'a T",
       "text run that the bridge refuses"},
      {"text run with a raw identifier", LW_OP_TEXT, 0, C, 0, "r#type",
       "text run that the bridge refuses"},
      {"text run left open", LW_OP_TEXT, 0, C, 0, "{ (a) ", "text run that the bridge refuses"},
      {"text run closing too much", LW_OP_TEXT, 0, C, 0, "a]", "text run that the bridge refuses"},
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
      {"an operation past the text run", 6, 0, C, 0, "", "unknown operation"},
  };
  for (const Row& row : rows) {
    SCOPE(row.what);
    CHECK_EQ(verdict(row.kind, row.detail, row.span, row.arg, row.text), std::string(row.verdict));
  }
}

// The C++ mirror of the bridge's `is_plain_text`, which dumps and checks use.
TEST(plain_text_rules) {
  struct Row {
    const char* run;
    bool plain;
  };
  const Row rows[] = {
      {"", true},
      {"a_1 _2 A", true},
      {"#[a] #![b] x #y", true},
      {"! & * + , - . : ; < = > ?", true},
      {"({[]})", true},
      {"1", false},
      {"a 1", false},
      {"a#", false},
      {"r#a", false},
      {"(]", false},
      {"(", false},
      {")", false},
      {"'a", false},
      {"\"", false},
      {"a/b", false},
      {"a\tb", false},
      {"a\nb", false},
      {"$x", false},
      {"a@b", false},
      {"a|b", false},
      {"a%b", false},
      {"a^b", false},
      {"a~b", false},
      {"\\", false},
      {"\u00E9", false},
  };
  for (const Row& row : rows) {
    SCOPE(row.run);
    CHECK_EQ(lwtest::is_plain_text(row.run), row.plain);
  }
  CHECK(!lwtest::is_plain_text(std::string_view("a\0b", 3)));  // a NUL inside
  // Groups nest at most 32 deep, whichever the delimiters.
  CHECK(lwtest::is_plain_text(std::string(16, '(') + std::string(16, '[') + "a" +
                              std::string(16, ']') + std::string(16, ')')));
  CHECK(!lwtest::is_plain_text(std::string(33, '{') + std::string(33, '}')));
  CHECK(lwtest::is_plain_text(std::string(32, '{') + std::string(32, '}') + "()"));
}
