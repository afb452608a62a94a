// The placeholder shorthand: `{name}` and `{0}` (with any format spec) in a
// display text become `{}` with the field's local name as an argument. A
// name that binds no field stays in the text for the compiler to capture.
#pragma once

#include "base/base.hpp"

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

// The fields of the struct or variant whose text is expanded, by the names
// of their bindings.
class FieldNames {
 public:
  virtual bool contains(Text name) const = 0;

 protected:
  ~FieldNames() = default;
};

// The shorthand on a display record's format literal, whose value is
// `value`: rewrites it into `texts.formats` (at `format`) and appends the
// placeholders' names to `texts.arguments` (the range `arguments`: offset
// and count), in the order of the placeholders. A placeholder whose name is
// an identifier, no keyword, and none of `fields` stays as written and
// takes no argument: the compiler captures it from the text, and reports a
// misspelt one at the name inside an override's literal, where its
// suggested fix then replaces the name alone. Unless it expands the text,
// it leaves `texts` and the two fields as they were.
Shorthand expand_shorthand(Text value, const FieldNames& fields, Texts& texts, Slice& format,
                           Slice& arguments);

// Appends `_` and the ASCII digits at the start of `remaining`, which loses
// them: "007}" gives "_007" and leaves "}".
void take_int(Text& remaining, Buffer& name);

// The local name of an unnamed field, which `{0}` names too: `_` and the
// digits, or the field's index in decimal.
void append_unnamed_name(Buffer& out, Text digits);
void append_unnamed_name(Buffer& out, std::size_t index);
// Whether `name` is that of a field of a tuple pattern of `count` fields.
bool is_unnamed_name(Text name, std::uint32_t count);

// The run of ASCII letters, digits and `_` at the start of `remaining`,
// which loses it.
Text take_ident(Text& remaining);

}  // namespace lorewrit::fmt
