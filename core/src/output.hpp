// The output vocabulary: every form the derive writes, each once, as the
// Rust it produces (the notation is syntax/template.hpp's: `$` a hole for
// tokens, `%` one for call-site text, `@` the mixed site). Call-site text
// crosses to the compiler as text. The formatter parameter and the macro
// paths are at the mixed site: no field named `formatter` can shadow the
// one, and the others resolve in this crate's edition, whatever prelude
// the item's module has.
#pragma once

namespace lorewrit::output {

// Holds the implementation, or nothing.
constexpr const char kWrapper[] =
    "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications, "
    "single_use_lifetimes, deprecated)] const _: () = { $ };";

// Holes: the impl generics, the item's name, its type generics, the where
// clause, the body of `fmt`.
constexpr const char kImplementation[] =
    "impl $ ::core::fmt::Display for $ $ $ { fn fmt(&self, @formatter: &mut "
    "::core::fmt::Formatter) -> ::core::fmt::Result { $ } }";

// Ahead of the body of `fmt` that binds the fields: a variant's or a
// struct's text need not use them all.
constexpr const char kAllowUnusedVariables[] = "#[allow(unused_variables)]";

// Holes: the field pattern, the write.
constexpr const char kStructBody[] = "let $ = self; $";

// Holds the arms.
constexpr const char kMatchBody[] = "match self { $ }";

// Holes: the variant's name, its field pattern, the write.
constexpr const char kArm[] = "Self::$ $ => { $ },";

constexpr const char kEmptyEnumBody[] =
    "@::core::unreachable!(\"empty enums cannot be instantiated and thus cannot be printed\")";

// Field patterns, after `Self` or a variant's name; their holes take the
// field names, which are the item's own tokens in `{ }` and new call-site
// names in `( )`.
constexpr const char kUnitStructPattern[] = "_";
constexpr const char kStructPattern[] = "Self $";
constexpr const char kNamedFields[] = "{ $ }";
constexpr const char kUnnamedFields[] = "(%)";
constexpr const char kFieldSeparator[] = ", ";

// Holds the format literal and its arguments.
constexpr const char kWrite[] = "@::core::write!(@formatter, $)";
// One argument, written at the literal's span; the hole takes its name.
constexpr const char kArgument[] = ", $";

// Holes: the write of the enum's text, the write of the variant's.
constexpr const char kPrefixedWrite[] = "$? ; @::core::write!(@formatter, \": \")? ; $";

// The bound a where clause gains for an unconstrained type parameter. Each
// `::` pairs a joint call-site colon with a mixed-site one.
constexpr const char kDisplayBound[] = ":@: core :@: fmt :@: Display";

// The path of a compile error's macro call up to its name, located at the
// error; the name follows at the error's own span.
constexpr const char kCompileErrorPath[] = "::core::";
constexpr const char kCompileErrorName[] = "compile_error";

}  // namespace lorewrit::output
