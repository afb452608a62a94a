// The fixed token forms of the output (wrapper, skeleton, header, bodies,
// write, compile error), in the plain dump and in the span dump of dump.hpp,
// so that tests spell out only what varies. Every form is written here once,
// from literals: a change of one in the core's output vocabulary is mended
// here, and only rows whose own tokens changed need touching.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lwtest {

// Joins the non-empty parts with single spaces.
inline std::string spaced(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

// ---- Plain dump.

// `#[allow(...)]` of the wrapper block.
inline const std::string kWrapperAllow =
    "# [ allow ( non_upper_case_globals , unused_attributes , unused_qualifications , "
    "single_use_lifetimes , deprecated ) ]";

// The wrapper block around an implementation (empty braces for none).
inline std::string wrapper(std::string_view implementation = "") {
  if (implementation.empty()) return kWrapperAllow + " const _ : () = {} ;";
  return kWrapperAllow + " const _ : () = { " + std::string(implementation) + " } ;";
}

// The trait in the header, and the bound a where clause gains for a type
// parameter.
inline const std::string kDisplayTrait = "::core::fmt::Display";
inline const std::string kDisplayBound = "::core::fmt::Display";

// The implementation header, what Section::Header holds: the impl generics
// (`< T >`, or empty), the self type (`S < T >`) and the where clause
// (`where T : Copy`, or empty).
inline std::string header(std::string_view impl_generics, std::string_view self_type,
                          std::string_view where_clause = "") {
  return spaced({"impl", impl_generics, kDisplayTrait, "for", self_type, where_clause});
}

inline const std::string kFmtSignature =
    "fn fmt ( & self , formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result";

// The implementation skeleton: header, then the body of `fmt`.
inline std::string implementation(std::string_view header, std::string_view fmt_body) {
  return std::string(header) + " { " + kFmtSignature + " { " + std::string(fmt_body) + " } }";
}

// The header in a whole output's plain dump: what stands between the
// wrapper's opening and the implementation body. The whole dump when it
// holds no implementation, so that a failing check shows what came back.
inline std::string header_of(std::string_view output) {
  const std::string open = kWrapperAllow + " const _ : () = { ";
  const std::string body = " { " + kFmtSignature + " {";
  if (output.compare(0, open.size(), open) != 0) return std::string(output);
  std::size_t end = output.find(body, open.size());
  if (end == std::string_view::npos) return std::string(output);
  return std::string(output.substr(open.size(), end - open.size()));
}

// `#[allow(unused_variables)]` of the body of `fmt`.
inline const std::string kAllowUnused = "# [ allow ( unused_variables ) ]";

// `write!(formatter, «literal and arguments»)`: what precedes them, and
// the whole.
inline const std::string kWriteOpen = "::core::write ! ( formatter ,";
inline std::string write(std::string_view literal_and_arguments) {
  return kWriteOpen + " " + std::string(literal_and_arguments) + " )";
}

// What the body of `fmt` of a struct does before its write: the binding of
// `pattern`.
inline std::string struct_binding(std::string_view pattern) {
  return kAllowUnused + " let " + std::string(pattern) + " = self ;";
}

// The body of `fmt` of a struct: binding of `pattern`, then the write.
inline std::string struct_body(std::string_view pattern, std::string_view literal_and_arguments) {
  return struct_binding(pattern) + " " + write(literal_and_arguments);
}

// The body of `fmt` of an enum with variants: the match of its arms.
inline std::string match_body(std::string_view arms) {
  return kAllowUnused + " match self { " + std::string(arms) + " }";
}

// One arm: the variant's name, its field pattern (empty for a unit
// variant), what the arm does.
inline std::string arm(std::string_view variant, std::string_view pattern,
                       std::string_view action) {
  return spaced({"Self::" + std::string(variant), pattern, "=> {", action, "} ,"});
}

// The enum's write, the separator, the variant's write: what an arm of the
// prefix form does.
inline std::string prefixed(std::string_view enum_write, std::string_view variant_write) {
  return std::string(enum_write) + " ? ; " + write("\": \"") + " ? ; " + std::string(variant_write);
}

// The body of `fmt` of an enum without variants.
inline const std::string kEmptyEnumBody =
    "::core::unreachable ! ( \"empty enums cannot be instantiated and thus cannot be printed\" )";

// Compile-error tokens of one message (the message as it prints, quoted).
inline std::string compile_error(std::string_view quoted_message) {
  return "::core::compile_error ! { " + std::string(quoted_message) + " }";
}

// ---- Span dump: the same forms, every fixed token with its span.

inline std::string wrapper_spans(std::string_view implementation) {
  return "#@c [@c allow@c (@c non_upper_case_globals@c ,@c unused_attributes@c ,@c "
         "unused_qualifications@c ,@c single_use_lifetimes@c ,@c deprecated@c ) ] const@c _@c "
         ":@c (@c ) =@c {@c " +
         std::string(implementation) + " } ;@c";
}

inline const std::string kDisplayTraitSpans = ":@c :@c core@c :@c :@c fmt@c :@c :@c Display@c";
// Each `::` pairs a call-site colon with a mixed-site one.
inline const std::string kDisplayBoundSpans = ":@c :@m core@c :@c :@m fmt@c :@c :@m Display@c";

// The header as `header` takes it, its parts in the span dump.
inline std::string header_spans(std::string_view impl_generics, std::string_view self_type,
                                std::string_view where_clause = "") {
  return spaced({"impl@c", impl_generics, kDisplayTraitSpans, "for@c", self_type, where_clause});
}

inline const std::string kFmtSignatureSpans =
    "fn@c fmt@c (@c &@c self@c ,@c formatter@m :@c &@c mut@c :@c :@c core@c :@c :@c fmt@c "
    ":@c :@c Formatter@c ) -@c >@c :@c :@c core@c :@c :@c fmt@c :@c :@c Result@c";

inline std::string implementation_spans(std::string_view header, std::string_view fmt_body) {
  return std::string(header) + " {@c " + kFmtSignatureSpans + " {@c " + std::string(fmt_body) +
         " } }";
}

inline const std::string kAllowUnusedSpans = "#@c [@c allow@c (@c unused_variables@c ) ]";

inline const std::string kWriteOpenSpans = ":@m :@m core@m :@m :@m write@m !@c (@c formatter@m ,@c";
inline std::string write_spans(std::string_view literal_and_arguments) {
  return kWriteOpenSpans + " " + std::string(literal_and_arguments) + " )";
}

inline std::string struct_body_spans(std::string_view pattern,
                                     std::string_view literal_and_arguments) {
  return kAllowUnusedSpans + " let@c " + std::string(pattern) + " =@c self@c ;@c " +
         write_spans(literal_and_arguments);
}

inline std::string match_body_spans(std::string_view arms) {
  return kAllowUnusedSpans + " match@c self@c {@c " + std::string(arms) + " }";
}

// `variant` with its span (`A@A`).
inline std::string arm_spans(std::string_view variant, std::string_view pattern,
                             std::string_view action) {
  return spaced(
      {"Self@c :@c :@c " + std::string(variant), pattern, "=@c >@c {@c", action, "} ,@c"});
}

inline std::string prefixed_spans(std::string_view enum_write, std::string_view variant_write) {
  return std::string(enum_write) + " ?@c ;@c " + write_spans("\": \"@c") + " ?@c ;@c " +
         std::string(variant_write);
}

inline const std::string kEmptyEnumBodySpans =
    ":@m :@m core@m :@m :@m unreachable@m !@c (@c "
    "\"empty enums cannot be instantiated and thus cannot be printed\"@c )";

// Compile-error tokens located at `at`, resolving at the mixed site, with
// their message in a group at `group` (spans as the dump names them).
inline std::string compile_error_spans(std::string_view at, std::string_view group,
                                       std::string_view quoted_message) {
  const std::string a(at);
  const std::string g(group);
  return ":@" + a + "~m :@" + a + "~m core@" + a + "~m :@" + a + "~m :@" + a + "~m compile_error@" +
         a + " !@" + a + " {@" + g + "~m " + std::string(quoted_message) + "@" + g + " }";
}

}  // namespace lwtest
