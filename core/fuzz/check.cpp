// Output contract of `lw_derive_display`, checked op by op. The checks are
// those the Rust side relies on before it builds tokens: anything that would
// make it panic with a bridge message (bad index, bad text range, a
// punctuation or identifier the compiler refuses, text that is not UTF-8)
// is a fault of the core.
#include "check.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/utf8.hpp"
#include "support/lexer.hpp"

namespace lorewrit::fuzz {
namespace {

// The trees directly inside the group at operation `group`, whose
// operations have been checked to fit in it.
std::uint32_t trees_inside(const lw_output& out, std::size_t group) {
  const std::size_t end = group + 1 + out.ops[group].arg;
  std::uint32_t trees = 0;
  for (std::size_t i = group + 1; i < end && i < out.op_count; ++trees) {
    i += 1 + (out.ops[i].kind == LW_OP_GROUP ? out.ops[i].arg : 0);
  }
  return trees;
}

[[noreturn]] void violated(const char* what, std::size_t at) {
  std::fprintf(stderr, "contract violated: %s (op %zu)\n", what, at);
  std::abort();
}

bool is_utf8(std::string_view s) {
  return syntax::is_utf8(s.data(), s.size());
}

// The characters `proc_macro::Punct::new` accepts.
bool is_punct_char(char c) {
  return c != '\0' && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", c);
}

// What `proc_macro::Ident::new` (or `new_raw` after `r#`) accepts, as far
// as it can be told without Unicode tables: non-ASCII bytes are let through.
bool is_identifier(std::string_view s) {
  bool raw = s.size() > 2 && s.substr(0, 2) == "r#";
  if (raw) {
    s.remove_prefix(2);
    if (s == "_" || s == "self" || s == "super" || s == "crate" || s == "Self") return false;
  }
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    bool ok = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A site, an input record, or an input record resolved at the mixed site.
bool is_span(std::uint32_t span, std::size_t token_count) {
  if (span == LW_SPAN_CALL_SITE || span == LW_SPAN_MIXED_SITE) return true;
  return (span & ~LW_SPAN_MIXED_RESOLUTION) < token_count;
}

constexpr std::string_view kMalformed =
    "lorewrit: malformed token records from the compiler bridge";

}  // namespace

Violation check_ops(const lw_output& out, std::size_t token_count, bool utf8_input) {
  if (out.op_count > 0 && out.ops == nullptr) return {"ops missing", 0};
  std::string_view text(out.text, out.text_len);
  if (utf8_input && !is_utf8(text)) return {"output text not UTF-8", 0};
  // Ends of the open groups, innermost last.
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < out.op_count; ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    const lw_op& op = out.ops[i];
    std::size_t limit = ends.empty() ? out.op_count : ends.back();
    if (op.kind != LW_OP_COPY && op.kind != LW_OP_GROUP) {
      if (op.text_offset > text.size() || op.text_len > text.size() - op.text_offset) {
        return {"text out of range", i};
      }
    }
    std::string_view op_text = op.kind == LW_OP_COPY || op.kind == LW_OP_GROUP
                                   ? std::string_view()
                                   : text.substr(op.text_offset, op.text_len);
    if (op.kind != LW_OP_COPY && !is_span(op.span, token_count)) return {"span out of range", i};
    switch (op.kind) {
      case LW_OP_COPY:
        if (op.arg >= token_count) return {"copy of a record out of range", i};
        break;
      case LW_OP_IDENT:
        if (!is_identifier(op_text)) return {"identifier text the compiler refuses", i};
        if (!is_span(op.arg, token_count)) return {"resolution span out of range", i};
        break;
      case LW_OP_PUNCT:
        if (op_text.size() != 1 || !is_punct_char(op_text[0])) return {"bad punctuation", i};
        if (op.detail > LW_SPACING_JOINT) return {"bad spacing", i};
        if (!is_span(op.arg, token_count)) return {"resolution span out of range", i};
        break;
      case LW_OP_STRING:
        break;
      case LW_OP_GROUP:
        if (op.detail > LW_DELIMITER_NONE) return {"bad delimiter", i};
        if (op.arg > limit - i - 1) return {"group overruns its parent", i};
        if (op.text_offset != 0 || op.text_len != trees_inside(out, i)) {
          return {"group that miscounts its trees", i};
        }
        if (op.arg > 0) ends.push_back(i + 1 + op.arg);
        break;
      default:
        return {"unknown operation", i};
    }
  }
  return {};
}

namespace {

void check_tokens(const lw_output& out, std::size_t token_count, bool utf8_input) {
  Violation violation = check_ops(out, token_count, utf8_input);
  if (violation.what != nullptr) violated(violation.what, violation.op);
}

}  // namespace

Records classify(const std::vector<lw_token>& tokens, std::string_view text) {
  Records verdict = Records::Valid;
  auto doubt = [&] { verdict = Records::Doubtful; };
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    const lw_token& t = tokens[i];
    std::size_t limit = ends.empty() ? tokens.size() : ends.back();
    if (t.kind > LW_TOKEN_LITERAL) return Records::Malformed;
    if (std::size_t{t.text_offset} + t.text_len > text.size()) return Records::Malformed;
    if (t.reserved != 0) doubt();
    if (t.kind == LW_TOKEN_GROUP) {
      std::size_t end = i + 1 + std::size_t{t.count};
      if (end > limit) return Records::Malformed;
      if (end > i + 1) ends.push_back(end);
      if (t.detail > LW_DELIMITER_NONE || t.text_offset != 0 || t.text_len != 0) doubt();
      continue;
    }
    // A leaf's count would make the core step over records that are not its.
    if (t.count != 0) return Records::Malformed;
    if (t.kind == LW_TOKEN_PUNCT) {
      if (t.detail > LW_SPACING_JOINT || t.text_len != 1) doubt();
    } else if (t.detail != 0 || t.text_len == 0) {
      doubt();
    }
  }
  return verdict;
}

void expand_and_check(const std::vector<lw_token>& tokens, std::string_view text, Records records) {
  // Exact-size copies, so that a read past either end is caught.
  std::vector<lw_token> exact_tokens(tokens.begin(), tokens.end());
  std::vector<char> exact_text(text.begin(), text.end());
  const lw_token* token_data = exact_tokens.empty() ? nullptr : exact_tokens.data();
  const char* text_data = exact_text.empty() ? nullptr : exact_text.data();
  const bool utf8_input = is_utf8(text);

  std::vector<lw_op> first_ops;
  std::string first_text;
  std::uint32_t first_status = 0;
  for (int round = 0; round < 2; ++round) {
    lw_output out;
    std::memset(&out, 0xA5, sizeof out);  // the core must fill every field
    lw_derive_display(token_data, exact_tokens.size(), text_data, exact_text.size(), &out);
    std::string_view message(out.text, out.text_len);
    if (out.text_len > 0 && out.text == nullptr) violated("text missing", 0);
    switch (out.status) {
      case LW_STATUS_TOKENS:
        if (records == Records::Malformed) violated("malformed records accepted", 0);
        check_tokens(out, exact_tokens.size(), utf8_input);
        break;
      case LW_STATUS_ABORT:
        if (out.op_count != 0) violated("abort with operations", 0);
        if (message.empty()) violated("abort without a message", 0);
        if (!is_utf8(message)) violated("abort message not UTF-8", 0);
        if (records == Records::Valid && message == kMalformed)
          violated("valid records refused", 0);
        if (records == Records::Malformed && message != kMalformed) {
          violated("malformed records not refused", 0);
        }
        break;
      default:
        violated("unknown status", 0);
    }
    std::vector<lw_op> ops(out.ops, out.ops + out.op_count);
    std::string answer(out.text, out.text_len);
    std::uint32_t status = out.status;
    lw_output_free(&out);
    if (out.ops != nullptr || out.op_count != 0 || out.text != nullptr || out.owner != nullptr) {
      violated("output not emptied by lw_output_free", 0);
    }
    if (round == 0) {
      first_ops = std::move(ops);
      first_text = std::move(answer);
      first_status = status;
    } else if (status != first_status || answer != first_text || ops.size() != first_ops.size() ||
               (!ops.empty() &&
                std::memcmp(ops.data(), first_ops.data(), ops.size() * sizeof(lw_op)) != 0)) {
      violated("second expansion of the same records differs", 0);
    }
  }
}

}  // namespace lorewrit::fuzz
