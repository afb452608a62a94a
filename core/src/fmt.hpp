// The placeholder shorthand's scanners. `attr::Display::expand_shorthand`
// lives in fmt.cpp beside them.
#pragma once

#include <string>
#include <string_view>

namespace lorewrit::fmt {

// `_` followed by the ASCII digits at the start of `remaining`, which loses
// them: "007}" gives "_007" and leaves "}".
std::string take_int(std::string_view& remaining);

// The run of ASCII letters, digits and `_` at the start of `remaining`,
// which loses it.
std::string take_ident(std::string_view& remaining);

}  // namespace lorewrit::fmt
