// The C ABI entry: validates the records, parses the item, derives, and
// turns a spanned error into compile-error tokens. Nothing escapes it: an
// allocation failure (the only exception the core raises, for memory it
// cannot get or a size past what memory holds) or any other
// becomes an abort with a message.
#include <cstddef>

#include "expand.hpp"
#include "lorewrit/abi.h"
#include "output/output.hpp"
#include "parse/parse.hpp"

// The records are shared with the Rust side, which asserts the same layout.
static_assert(sizeof(lw_token) == 16, "lw_token layout");
static_assert(offsetof(lw_token, kind) == 0 && offsetof(lw_token, detail) == 1 &&
                  offsetof(lw_token, count) == 4 && offsetof(lw_token, text_offset) == 8 &&
                  offsetof(lw_token, text_len) == 12,
              "lw_token layout");
static_assert(sizeof(lw_op) == 20, "lw_op layout");
static_assert(offsetof(lw_op, kind) == 0 && offsetof(lw_op, detail) == 1 &&
                  offsetof(lw_op, span) == 4 && offsetof(lw_op, arg) == 8 &&
                  offsetof(lw_op, text_offset) == 12 && offsetof(lw_op, text_len) == 16,
              "lw_op layout");
static_assert(offsetof(lw_output, status) == 0 && offsetof(lw_output, ops) == sizeof(void*) &&
                  offsetof(lw_output, op_count) == 2 * sizeof(void*) &&
                  offsetof(lw_output, text) == 3 * sizeof(void*) &&
                  offsetof(lw_output, text_len) == 4 * sizeof(void*) &&
                  offsetof(lw_output, owner) == 5 * sizeof(void*) &&
                  sizeof(lw_output) == 6 * sizeof(void*),
              "lw_output layout");

namespace lorewrit {
namespace {

using syntax::Delimiter;
using syntax::Error;
using syntax::Spacing;
using syntax::Text;
using syntax::TokenStream;
using syntax::TokenTrees;

constexpr const char* kMalformed = "lorewrit: malformed token records from the compiler bridge";
constexpr const char* kMisfilled =
    "lorewrit: internal error: an output template was filled with the wrong number of parts";

// What the caller gets back through `lw_output.owner`: the tokens, or an
// abort message in the error.
struct Output {
  TokenStream tokens;
  Error error;
};

// Owns an `Output` until it is released to the caller.
class OutputHolder {
 public:
  OutputHolder() : output_(new Output()) {}
  ~OutputHolder() { delete output_; }
  OutputHolder(const OutputHolder&) = delete;
  OutputHolder& operator=(const OutputHolder&) = delete;

  Output* operator->() const { return output_; }
  Output* release() {
    Output* released = output_;
    output_ = nullptr;
    return released;
  }

 private:
  Output* output_;
};

// `::core::compile_error! { "message" }`, located at the error. The path up
// to the name resolves at the mixed site, so that it reads in this crate's
// edition: in a 2015 item, a path starting with `::` would not reach `core`.
// The group is resolved there too: the compiler joins the call's first and
// last tokens into the error's span only when they resolve alike. The name
// keeps the error's own span, which is where rust-analyzer puts the error.
void compile_error_tokens(const Error& error, TokenStream& out) {
  output::emit(out, output::kCompileErrorPath, error.start.resolved_at_mixed_site());
  output::emit(out, output::kCompileErrorName, error.start);
  out.punct('!', Spacing::Alone, error.start);
  std::size_t body = out.open(Delimiter::Brace, error.end.resolved_at_mixed_site());
  out.string_literal(error.message.text(), error.end);
  out.close(body);
}

// Whether a template was misfilled, which is the core's own fault: then an
// abort that says so, never tokens that differ from what was meant.
bool misfilled(Output& output) {
  if (!output.tokens.is_misfilled()) return false;
  output.error.abort(kMisfilled);
  return true;
}

// Tokens, or false for an abort with the error's message.
bool derive_error(const TokenTrees& trees, Output& output) {
  syntax::DeriveInput input;
  Error& error = output.error;
  // An implementation takes a few operations per input token and repeats
  // the texts about once: growing from empty would copy it several times.
  output.tokens.reserve(std::size_t{4} * trees.size() + 64,
                        std::size_t{2} * trees.total_text() + 256);
  if (syntax::parse_derive_input(trees, input, error) &&
      expand::derive(trees, input, output.tokens, error)) {
    return !misfilled(output);
  }
  if (error.is_abort) return false;
  output.tokens.clear();  // what the derive wrote before it failed
  compile_error_tokens(error, output.tokens);
  return !misfilled(output);
}

void set_abort(lw_output* out, const char* message) {
  *out = lw_output{};
  out->status = LW_STATUS_ABORT;
  out->text = message;
  out->text_len = Text(message).size();
}

}  // namespace
}  // namespace lorewrit

extern "C" void lw_derive_display(const lw_token* tokens, size_t token_count, const char* text,
                                  size_t text_len, lw_output* out) noexcept {
  using namespace lorewrit;
  if (out == nullptr) return;
  try {
    if ((tokens == nullptr && token_count != 0) || (text == nullptr && text_len != 0)) {
      set_abort(out, kMalformed);
      return;
    }
    TokenTrees trees(tokens, token_count, Text(text, text_len));
    if (!trees.validate()) {
      set_abort(out, kMalformed);
      return;
    }
    OutputHolder result;
    bool has_tokens = derive_error(trees, *result.operator->());
    *out = lw_output{};
    if (has_tokens) {
      const TokenStream& tokens_out = result->tokens;
      out->status = LW_STATUS_TOKENS;
      out->ops = tokens_out.ops().data();
      out->op_count = tokens_out.ops().size();
      out->text = tokens_out.text().text().data();
      out->text_len = tokens_out.text().size();
    } else {
      out->status = LW_STATUS_ABORT;
      out->text = result->error.message.text().data();
      out->text_len = result->error.message.size();
    }
    // Never a null pointer, even for no bytes: the caller makes a slice of it.
    if (out->text == nullptr) out->text = "";
    out->owner = result.release();
  } catch (...) {
    // Running out of memory is the only exception the core throws.
    set_abort(out, "lorewrit: out of memory");
  }
}

extern "C" void lw_output_free(lw_output* out) noexcept {
  if (out == nullptr) return;
  // Reclaims the ownership that lw_derive_display released into `owner`.
  delete static_cast<lorewrit::Output*>(out->owner);
  *out = lw_output{};
}
