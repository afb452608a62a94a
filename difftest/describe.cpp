// What the core's derive-input parser reads of one item, for comparison
// with another parser.
//
// `lw_describe_item` takes the same flattened records as `lw_derive_display`
// and answers through the same `lw_output` shape:
//
// - LW_DESCRIBE_ITEM: the first operation is a string whose text is the
//   description, one line per fact; then come one undelimited group per
//   `\x01` in the description, in the same order, with the tokens of that
//   piece as the core prints or copies them.
// - LW_DESCRIBE_REJECTED: the parser's error message; no ops.
// - LW_DESCRIBE_INVALID: the records were malformed or the core threw; no
//   ops.
//
// Lines (pieces marked `$`):
//   item struct|enum|union NAME
//   attr path|list|namevalue|other NAME|- $          list: the argument group;
//                                                    namevalue: the value
//   impl $ / type $ / where $                        the split of the generics
//   param lifetime|const NAME $                      after the colon: bounds,
//                                                    or a const's type
//   param type NAME $ bounded|unbounded trait|no-trait
//   predicate lifetime $
//   predicate type NAME|- $ $                        binder, bounded type
//   bound trait|lifetime|verbatim $                  a type predicate's bound
//   fields named N NAME... / fields unnamed N / fields unit
//   variant NAME $ $                                 its first and last tree,
//                                                    where its errors point
// Variant lines are followed by the variant's attr and fields lines; bound
// lines follow their type predicate.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lorewrit/abi.h"
#include "parse/parse.hpp"
#include "print/print.hpp"

namespace {

using namespace lorewrit::syntax;

constexpr std::uint32_t LW_DESCRIBE_ITEM = 0;
constexpr std::uint32_t LW_DESCRIBE_REJECTED = 1;
constexpr std::uint32_t LW_DESCRIBE_INVALID = 2;

constexpr char kPiece = '\x01';

struct Owner {
  std::vector<lw_op> ops;
  std::string text;
};

class Describer {
 public:
  explicit Describer(const TokenTrees& trees) : trees_(trees) {}

  void item(const DeriveInput& input) {
    input_ = &input;
    static const char* const kinds[] = {"struct", "enum", "union"};
    text_ += "item ";
    text_ += kinds[static_cast<int>(input.kind)];
    text_ += ' ';
    name(input.ident);
    text_ += '\n';
    attrs(input.attrs);

    const Generics& generics = input.generics;
    line("impl", [&](TokenStream& out) { print_impl_generics(trees_, generics, out); });
    line("type", [&](TokenStream& out) { print_type_generics(trees_, generics, out); });
    line("where", [&](TokenStream& out) {
      if (generics.has_where_clause) generics.where_clause.print(trees_, out);
    });
    for (const GenericParam& param : generics.params) this->param(param);
    if (generics.has_where_clause) {
      for (const Predicate& predicate : generics.where_clause.predicates) {
        this->predicate(generics.where_clause, predicate);
      }
    }

    if (input.kind == BodyKind::Enum) {
      for (const Variant& variant : input.variants) this->variant(variant);
    } else {
      fields(input.fields);
    }
  }

  // The description travels as the first operation, a string whose text
  // shares the buffer with the pieces' new tokens.
  Owner finish() && {
    Owner owner;
    lw_op description{};
    description.kind = LW_OP_STRING;
    description.span = LW_SPAN_CALL_SITE;
    description.text_len = static_cast<std::uint32_t>(text_.size());
    owner.ops.push_back(description);
    const auto shift = static_cast<std::uint32_t>(text_.size());
    for (const lw_op& op : stream_.ops()) {
      owner.ops.push_back(op);
      owner.ops.back().text_offset += shift;
    }
    Text pieces = stream_.text().text();
    owner.text = text_ + std::string(pieces.data(), pieces.size());
    return owner;
  }

 private:
  // Text of a name of one or more trees, such as a lifetime's `'` and ident.
  void name(Index tree) {
    Text text = trees_.text(tree);
    text_.append(text.data(), text.size());
  }

  // The item's trees in [begin, end), at one level.
  void range(Index begin, Index end) {
    piece_with([&](TokenStream& out) {
      for (Index i = begin; i < end; i = trees_.end(i)) out.copy(i);
    });
  }

  template <class Fill>
  void piece_with(Fill fill) {
    std::size_t group = stream_.open(Delimiter::None, Span::call_site());
    fill(stream_);
    stream_.close(group);
    text_ += kPiece;
  }

  template <class Fill>
  void line(const char* what, Fill fill) {
    text_ += what;
    text_ += ' ';
    piece_with(fill);
    text_ += '\n';
  }

  void attrs(Attributes attrs) {
    for (Index i = attrs.begin; i < attrs.end; ++i) {
      const Attribute& meta = input_->attr_records[i];
      static const char* const forms[] = {"path", "list", "namevalue", "other"};
      text_ += "attr ";
      text_ += forms[static_cast<int>(meta.form)];
      text_ += ' ';
      if (meta.name != kNone) {
        name(meta.name);
      } else {
        text_ += '-';
      }
      text_ += ' ';
      switch (meta.form) {
        case Attribute::Form::List:
          range(meta.args, trees_.end(meta.args));
          break;
        case Attribute::Form::NameValue:
          range(meta.value_begin, meta.value_end);
          break;
        default:
          range(0, 0);
          break;
      }
      text_ += '\n';
    }
  }

  void bound(const Bound& bound) {
    static const char* const kinds[] = {"trait", "lifetime", "verbatim"};
    text_ += "bound ";
    text_ += kinds[static_cast<int>(bound.kind)];
    text_ += ' ';
    range(bound.begin, bound.end);
    text_ += '\n';
  }

  void param(const GenericParam& param) {
    static const char* const kinds[] = {"lifetime", "type", "const"};
    text_ += "param ";
    text_ += kinds[static_cast<int>(param.kind)];
    text_ += ' ';
    for (Index i = param.name; i < param.name_end; i = trees_.end(i)) name(i);
    text_ += ' ';
    // What follows the colon: bounds, or a const parameter's type.
    if (param.colon != kNone) {
      range(trees_.end(param.colon), param.bounds_end);
    } else {
      range(param.bounds_end, param.bounds_end);
    }
    if (param.kind == GenericParam::Kind::Type) {
      text_ += param.has_bounds ? " bounded" : " unbounded";
      text_ += param.has_trait_bound ? " trait" : " no-trait";
    }
    text_ += '\n';
  }

  void predicate(const WhereClause& where, const Predicate& predicate) {
    if (predicate.is_lifetime) {
      text_ += "predicate lifetime ";
      range(predicate.begin, predicate.end);
      text_ += '\n';
      return;
    }
    const Predicate& type = predicate;
    text_ += "predicate type ";
    if (type.bounded_ident != kNone) {
      name(type.bounded_ident);
    } else {
      text_ += '-';
    }
    text_ += ' ';
    range(type.binder_begin, type.binder_end);
    text_ += ' ';
    range(type.type_begin, type.type_end);
    text_ += '\n';
    for (Index i = type.bounds_begin; i < type.bounds_end; ++i) bound(where.bounds[i]);
  }

  void fields(const Fields& fields) {
    text_ += "fields ";
    switch (fields.kind) {
      case FieldsKind::Named:
        text_ += "named " + std::to_string(fields.count);
        for (std::uint32_t i = 0; i < fields.count; ++i) {
          text_ += ' ';
          name(input_->field_names[fields.names + i]);
        }
        break;
      case FieldsKind::Unnamed:
        text_ += "unnamed " + std::to_string(fields.count);
        break;
      case FieldsKind::Unit:
        text_ += "unit";
        break;
    }
    text_ += '\n';
  }

  void variant(const Variant& variant) {
    text_ += "variant ";
    name(variant.ident);
    text_ += ' ';
    range(variant.first, trees_.end(variant.first));
    text_ += ' ';
    range(variant.last, trees_.end(variant.last));
    text_ += '\n';
    attrs(variant.attrs);
    fields(variant.fields);
  }

  const TokenTrees& trees_;
  const DeriveInput* input_ = nullptr;
  TokenStream stream_;
  std::string text_;
};

void answer(lw_output* out, std::uint32_t status, std::unique_ptr<Owner> owner) {
  *out = lw_output{};
  out->status = status;
  out->ops = owner->ops.data();
  out->op_count = owner->ops.size();
  out->text = owner->text.data();
  out->text_len = owner->text.size();
  out->owner = owner.release();
}

}  // namespace

extern "C" void lw_describe_item(const lw_token* tokens, size_t token_count, const char* text,
                                 size_t text_len, lw_output* out) {
  if (out == nullptr) return;
  *out = lw_output{};
  out->status = LW_DESCRIBE_INVALID;
  try {
    if ((tokens == nullptr && token_count != 0) || (text == nullptr && text_len != 0)) return;
    TokenTrees trees(tokens, token_count, Text(text, text_len));
    if (!trees.validate()) return;
    DeriveInput input;
    Error error;
    if (!parse_derive_input(trees, input, error)) {
      auto owner = std::make_unique<Owner>();
      Text message = error.message.text();
      owner->text.assign(message.data(), message.size());
      answer(out, error.is_abort ? LW_DESCRIBE_INVALID : LW_DESCRIBE_REJECTED, std::move(owner));
      return;
    }
    Describer describer(trees);
    describer.item(input);
    answer(out, LW_DESCRIBE_ITEM, std::make_unique<Owner>(std::move(describer).finish()));
  } catch (...) {
    *out = lw_output{};
    out->status = LW_DESCRIBE_INVALID;
  }
}

extern "C" void lw_describe_free(lw_output* out) {
  if (out == nullptr) return;
  std::unique_ptr<Owner> owned(static_cast<Owner*>(out->owner));
  *out = lw_output{};
}
