// The one UTF-8 decoder and encoder of the core, its tests and its fuzz
// checks.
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

// Writes the UTF-8 form of the scalar value `c` to `out` and returns its
// byte count, 1 to 4.
inline std::size_t encode_utf8(std::uint32_t c, char (&out)[4]) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const std::size_t n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (std::size_t k = n - 1; k > 0; --k, c >>= 6) out[k] = static_cast<char>(0x80 | (c & 0x3F));
  out[0] = static_cast<char>(kLead[n] | c);
  return n;
}

}  // namespace lorewrit::syntax
