// The C ABI entry: validates the records, parses the item, derives, and
// turns a spanned error into compile-error tokens. Nothing escapes it: any
// exception (out of memory included) becomes an abort with a message.
#include <new>
#include <string>
#include <utility>

#include "expand.hpp"
#include "lorewrit/abi.h"
#include "syntax/parse.hpp"

namespace lorewrit {
namespace {

using syntax::Delimiter;
using syntax::Spacing;
using syntax::SpannedError;
using syntax::TokenStream;
using syntax::TokenTrees;

// What the caller gets back through `lw_output.owner`.
struct Output {
  std::vector<lw_op> ops;
  std::string text;
};

// Owns an `Output` until it is released to the caller. A hand-written
// holder: <memory> alone costs about 0.2 s of every build of the core.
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

// Tokens, or the abort message that ends the expansion.
struct Derived {
  bool aborted = false;
  TokenStream tokens;
  std::string abort_message;
};

// `::core::compile_error! { "message" }`
TokenStream compile_error_tokens(const SpannedError& error) {
  TokenStream out;
  out.path_separator(error.start, error.start);
  out.ident("core", error.start);
  out.path_separator(error.start, error.start);
  out.ident("compile_error", error.start);
  out.punct('!', Spacing::Alone, error.start);
  out.group(Delimiter::Brace, error.end,
            [&](TokenStream& body) { body.string_literal(error.message, error.end); });
  return out;
}

Derived derive_error(const TokenTrees& trees) {
  syntax::Result<syntax::DeriveInput> input = syntax::parse_derive_input(trees);
  syntax::Result<TokenStream> output =
      input.ok() ? expand::derive(trees, input.value()) : std::move(input).failure();
  Derived derived;
  if (output.ok()) {
    derived.tokens = output.take();
    return derived;
  }
  syntax::Failure failure = std::move(output).failure();
  if (failure.is_abort) {
    derived.aborted = true;
    derived.abort_message = std::move(failure.error.message);
  } else {
    derived.tokens = compile_error_tokens(failure.error);
  }
  return derived;
}

void set_abort(lw_output* out, const char* message) {
  *out = lw_output{};
  out->status = LW_STATUS_ABORT;
  out->text = message;
  out->text_len = std::char_traits<char>::length(message);
}

}  // namespace
}  // namespace lorewrit

extern "C" void lw_derive_display(const lw_token* tokens, size_t token_count, const char* text,
                                  size_t text_len, lw_output* out) {
  using namespace lorewrit;
  if (out == nullptr) return;
  try {
    if ((tokens == nullptr && token_count != 0) || (text == nullptr && text_len != 0)) {
      set_abort(out, "lorewrit: malformed token records from the compiler bridge");
      return;
    }
    TokenTrees trees(tokens, token_count, std::string_view(text, text_len));
    if (!trees.validate()) {
      set_abort(out, "lorewrit: malformed token records from the compiler bridge");
      return;
    }
    OutputHolder result;
    Derived derived = derive_error(trees);
    *out = lw_output{};
    if (!derived.aborted) {
      result->ops = derived.tokens.take_ops();
      result->text = derived.tokens.take_text();
      out->status = LW_STATUS_TOKENS;
      out->ops = result->ops.data();
      out->op_count = result->ops.size();
    } else {
      result->text = std::move(derived.abort_message);
      out->status = LW_STATUS_ABORT;
    }
    out->text = result->text.data();
    out->text_len = result->text.size();
    out->owner = result.release();
  } catch (const std::bad_alloc&) {
    set_abort(out, "lorewrit: out of memory");
  } catch (...) {
    set_abort(out, "lorewrit: internal error");
  }
}

extern "C" void lw_output_free(lw_output* out) {
  if (out == nullptr) return;
  // Reclaims the ownership that lw_derive_display released into `owner`.
  delete static_cast<lorewrit::Output*>(out->owner);
  *out = lw_output{};
}
