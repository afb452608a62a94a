// The records and text of one item exactly as the bridge hands them to the
// core, written out as text, for the output differential (cargo xtask outdiff):
// its dumper feeds them to two builds of the core.
//
// `lw_records_text` answers through the `lw_output` shape with no
// operations and this text:
//
//   <record count> <text length>\n
//   <kind> <detail> <reserved> <count> <text offset> <text length>\n   (each record)
//   <the text buffer, byte for byte>
#include <memory>
#include <string>

#include "lorewrit/abi.h"

extern "C" void lw_records_text(const lw_token* tokens, size_t token_count, const char* text,
                                size_t text_len, lw_output* out) noexcept {
  if (out == nullptr) return;
  *out = lw_output{};
  out->status = LW_STATUS_ABORT;
  try {
    auto owner = std::make_unique<std::string>();
    std::string& s = *owner;
    s += std::to_string(token_count) + ' ' + std::to_string(text_len) + '\n';
    for (size_t i = 0; i < token_count; ++i) {
      const lw_token& t = tokens[i];
      s += std::to_string(t.kind) + ' ' + std::to_string(t.detail) + ' ' +
           std::to_string(t.reserved) + ' ' + std::to_string(t.count) + ' ' +
           std::to_string(t.text_offset) + ' ' + std::to_string(t.text_len) + '\n';
    }
    if (text_len != 0) s.append(text, text_len);
    out->status = LW_STATUS_TOKENS;
    out->text = s.data();
    out->text_len = s.size();
    out->owner = owner.release();
  } catch (...) {
    *out = lw_output{};
    out->status = LW_STATUS_ABORT;
  }
}

extern "C" void lw_records_free(lw_output* out) noexcept {
  if (out == nullptr) return;
  std::unique_ptr<std::string> owned(static_cast<std::string*>(out->owner));
  *out = lw_output{};
}
