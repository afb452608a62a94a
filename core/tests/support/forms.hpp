// The fixed token forms of the output (wrapper, skeleton, write), in the plain dump
// of dump.hpp, so that tests spell out only what varies.
#pragma once

#include <string>
#include <string_view>

namespace lwtest {

// `#[allow(...)]` of the wrapper block.
inline const std::string kWrapperAllow =
    "# [ allow ( non_upper_case_globals , unused_attributes , unused_qualifications , single_use_lifetimes , deprecated ) ]";

// The wrapper block around an implementation (empty braces for none).
inline std::string wrapper(std::string_view implementation = "") {
  if (implementation.empty()) return kWrapperAllow + " const _ : () = {} ;";
  return kWrapperAllow + " const _ : () = { " + std::string(implementation) + " } ;";
}

inline const std::string kFmtSignature =
    "fn fmt ( & self , formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result";

// The implementation skeleton: header, then the body of `fmt`.
inline std::string implementation(std::string_view header, std::string_view fmt_body) {
  return std::string(header) + " { " + kFmtSignature + " { " + std::string(fmt_body) + " } }";
}

// `#[allow(unused_variables)]` of the body of `fmt`.
inline const std::string kAllowUnused = "# [ allow ( unused_variables ) ]";

// `write!(formatter, «literal and arguments»)`.
inline std::string write(std::string_view literal_and_arguments) {
  return "::core::write ! ( formatter , " + std::string(literal_and_arguments) + " )";
}

// The body of `fmt` of a struct: binding of `pattern`, then the write.
inline std::string struct_body(std::string_view pattern, std::string_view literal_and_arguments) {
  return kAllowUnused + " let " + std::string(pattern) + " = self ; " +
         write(literal_and_arguments);
}

// Compile-error tokens of one message (the message as it prints, quoted).
inline std::string compile_error(std::string_view quoted_message) {
  return "::core::compile_error ! { " + std::string(quoted_message) + " }";
}

}  // namespace lwtest
