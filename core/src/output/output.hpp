// The output vocabulary: every form the derive writes, each once, as the
// Rust it produces (the notation is output/template.hpp's: `$` a hole, `@`
// the mixed site), compiled into plans with the core. The formatter
// parameter and the macro paths are at the mixed site: no field named
// `formatter` can shadow the one, and the others resolve in this crate's
// edition, whatever prelude the item's module has.
#pragma once

#include "output/template.hpp"

namespace lorewrit::output {

// Holds the implementation, or nothing.
inline constexpr Plan kWrapper = plan(
    "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications, "
    "single_use_lifetimes, deprecated)] const _: () = { $ };");

// Holes: the impl generics, the item's name, its type generics, the where
// clause, the body of `fmt`.
inline constexpr Plan kImplementation = plan(
    "impl $ ::core::fmt::Display for $ $ $ { fn fmt(&self, @formatter: &mut "
    "::core::fmt::Formatter) -> ::core::fmt::Result { $ } }");

// Ahead of the body of `fmt` that binds the fields: a variant's or a
// struct's text need not use them all.
inline constexpr Plan kAllowUnusedVariables = plan("#[allow(unused_variables)]");

// Holes: the field pattern, the write.
inline constexpr Plan kStructBody = plan("let $ = self; $");

// Holds the arms.
inline constexpr Plan kMatchBody = plan("match self { $ }");

// Holes: the variant's name, its field pattern, the write.
inline constexpr Plan kArm = plan("Self::$ $ => { $ },");

inline constexpr Plan kEmptyEnumBody = plan(
    "@::core::unreachable!(\"empty enums cannot be instantiated and thus cannot be printed\")");

// Field patterns, after `Self` or a variant's name; their holes take the
// field names, which are the item's own tokens in `{ }` and new call-site
// names in `( )`.
inline constexpr Plan kUnitStructPattern = plan("_");
inline constexpr Plan kStructPattern = plan("Self $");
inline constexpr Plan kNamedFields = plan("{ $ }");
inline constexpr Plan kUnnamedFields = plan("( $ )");
inline constexpr Plan kFieldSeparator = plan(",");

// Holds the format literal and its arguments.
inline constexpr Plan kWrite = plan("@::core::write!(@formatter, $)");
// One argument, written at the literal's span; the hole takes its name.
inline constexpr Plan kArgument = plan(", $");

// Holes: the write of the enum's text, the write of the variant's.
inline constexpr Plan kPrefixedWrite = plan("$? ; @::core::write!(@formatter, \": \")? ; $");

// A where clause the item did not have.
inline constexpr Plan kWhere = plan("where");

// The bound a where clause gains for an unconstrained type parameter. Each
// `::` pairs a joint call-site colon with a mixed-site one, the form the
// bound has always had: a colon names nothing, so the pair can only change
// where the compiler points at the path, and keeping it keeps the output
// what every user's build has seen, token for token.
inline constexpr Plan kDisplayBound = plan(":@: core :@: fmt :@: Display");

// The path of a compile error's macro call up to its name, located at the
// error and resolved at the mixed site; the name follows at the error's own
// span, which is where rust-analyzer shows the error.
inline constexpr Plan kCompileErrorPath = plan("::core::");
inline constexpr Plan kCompileErrorName = plan("compile_error");

}  // namespace lorewrit::output
