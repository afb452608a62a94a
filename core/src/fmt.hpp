// The placeholder shorthand: `{name}` and `{0}` (with any format spec) in a
// display text become `{}` with the field's local name as an argument.
#pragma once

#include "syntax/base.hpp"

namespace lorewrit::fmt {

using syntax::Array;
using syntax::Buffer;
using syntax::Slice;
using syntax::Text;

// The texts of every display of one expansion: rewritten format texts, and
// the arguments' names, which `arguments` addresses in `names`.
struct Texts {
  Buffer formats;
  Buffer names;
  Array<Slice> arguments;
};

enum class Shorthand : std::uint8_t {
  Expanded,
  // The text cannot be read: it reaches the write as it is.
  GaveUp,
  // A `{self}` placeholder would display the value with the implementation
  // being written, which then calls itself without end.
  DisplaysItself,
};

// The shorthand on a display record's format literal, whose value is
// `value`: rewrites it into `texts.formats` (at `format`) and appends the
// placeholders' names to `texts.arguments` (the range `arguments`: offset
// and count), in the order of the placeholders. Unless it expands the text,
// it leaves `texts` and the two fields as they were.
Shorthand expand_shorthand(Text value, Texts& texts, Slice& format, Slice& arguments);

// Appends `_` and the ASCII digits at the start of `remaining`, which loses
// them: "007}" gives "_007" and leaves "}".
void take_int(Text& remaining, Buffer& name);

// The run of ASCII letters, digits and `_` at the start of `remaining`,
// which loses it.
Text take_ident(Text& remaining);

}  // namespace lorewrit::fmt
