// The one UTF-8 decoder of the core, its tests and its fuzz checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lorewrit::syntax {

// What decode_utf8 gives for a byte that starts no sequence it can read.
constexpr std::uint32_t kNotUtf8 = 0xFFFFFFFF;

// Decodes the character that starts at `s[at]`, of `size` bytes, and sets
// `length` to its byte count: 1 for a byte that starts no sequence, or a
// sequence cut short, which decodes as kNotUtf8. Overlong forms and
// surrogates decode as the values they spell; is_utf8 is strict about them.
inline std::uint32_t decode_utf8(const char* s, std::size_t size, std::size_t at,
                                 std::size_t& length) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const std::size_t n = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
  length = 1;
  if (n == 0 || at + n > size) return kNotUtf8;
  std::uint32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t k = 1; k < n; ++k) {
    const auto next = static_cast<unsigned char>(s[at + k]);
    if ((next & 0xC0) != 0x80) return kNotUtf8;
    c = (c << 6) | (next & 0x3F);
  }
  length = n;
  return c;
}

// Whether `s` is UTF-8 as Rust's `str` holds it: no overlong form, no
// surrogate, nothing past U+10FFFF.
inline bool is_utf8(const char* s, std::size_t size) {
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  for (std::size_t at = 0, n = 0; at < size; at += n) {
    const std::uint32_t c = decode_utf8(s, size, at, n);
    if (c == kNotUtf8 || c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      return false;
  }
  return true;
}

}  // namespace lorewrit::syntax
