/*
 * The C ABI between the Rust attachment and the C++ core: the only thing the
 * Rust side sees.
 *
 * Input. The item's token trees, flattened in preorder into an array of
 * `lw_token` records. A group record is followed by the records of
 * everything it holds; its `count` says how many records that is (all
 * descendants, not only direct children), so the record after a group's
 * subtree is at `index + 1 + count`. Token texts live in one caller-owned
 * byte buffer, addressed by offset and length. The span of input record `i`
 * is "span i": the caller keeps its token trees in the same order and can give
 * any of them back.
 *
 * Output. Either a preorder list of `lw_op` operations that build the
 * resulting token stream, or an abort message. Group operations are followed
 * by the operations of everything they hold, `count` of them in all, exactly
 * like input groups. Texts of new tokens live in one core-owned buffer.
 *
 * Ownership. The caller owns the input arrays for the duration of the call;
 * the core never keeps a pointer into them. The core owns the `lw_output`
 * buffers until the caller hands them back through `lw_output_free`.
 *
 * Safety. Both entries are `noexcept` in C++. `lw_derive_display` never
 * throws and never reads outside the arrays
 * it is given (malformed records are answered with an abort). The caller
 * must still check every index that comes back before it uses one.
 */
#ifndef LOREWRIT_ABI_H
#define LOREWRIT_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kind of an input record. */
enum {
  LW_TOKEN_GROUP = 0,
  LW_TOKEN_IDENT = 1,   /* text: identifier, `r#` included for raw ones */
  LW_TOKEN_PUNCT = 2,   /* text: the one punctuation character */
  LW_TOKEN_LITERAL = 3, /* text: the literal as the compiler prints it */
};

/* `detail` of a group (input record or output operation). */
enum {
  LW_DELIMITER_PARENTHESIS = 0,
  LW_DELIMITER_BRACE = 1,
  LW_DELIMITER_BRACKET = 2,
  LW_DELIMITER_NONE = 3,
};

/* `detail` of a punctuation token (input record or output operation). */
enum {
  LW_SPACING_ALONE = 0,
  LW_SPACING_JOINT = 1,
};

typedef struct lw_token {
  uint8_t kind;         /* LW_TOKEN_* */
  uint8_t detail;       /* delimiter of a group, spacing of a punct, else 0 */
  uint16_t reserved;    /* 0 */
  uint32_t count;       /* group: number of records inside it; else 0 */
  uint32_t text_offset; /* into the text buffer; groups: 0 */
  uint32_t text_len;    /* groups: 0 */
} lw_token;

/* Kind of an output operation. */
enum {
  LW_OP_COPY = 0,   /* `arg`: input record whose tree is copied unchanged */
  LW_OP_IDENT = 1,  /* new identifier: text, span, `arg` (see below) */
  LW_OP_PUNCT = 2,  /* new punctuation: text (one character), detail, span */
  LW_OP_STRING = 3, /* new string literal whose value is text, span */
  LW_OP_GROUP = 4,  /* new group: detail, span, `arg` operations inside */
};

/*
 * Span of an output operation: an input record index, or one of these.
 * An identifier or a punctuation character is located at `span` and
 * resolves names as `arg` does, in the same encoding; for an ordinary token
 * the two are equal.
 */
#define LW_SPAN_CALL_SITE UINT32_C(0xFFFFFFFF)
#define LW_SPAN_MIXED_SITE UINT32_C(0xFFFFFFFE)
/*
 * Added to an input record index: located at that record, resolving names
 * at the mixed site (`span.resolved_at(Span::mixed_site())`), which also
 * reads the token in the derive's own edition. Input records are fewer
 * than this.
 */
#define LW_SPAN_MIXED_RESOLUTION UINT32_C(0x80000000)

typedef struct lw_op {
  uint8_t kind;   /* LW_OP_* */
  uint8_t detail; /* delimiter of a group, spacing of a punct, else 0 */
  uint16_t reserved;
  uint32_t span;        /* input record index or LW_SPAN_* (ignored by COPY) */
  uint32_t arg;         /* COPY: input record index; GROUP: ops inside;
                           IDENT, PUNCT: the span whose resolution it takes */
  uint32_t text_offset; /* into `lw_output.text`; GROUP: 0 */
  uint32_t text_len;    /* GROUP: the trees directly inside, to size lists */
} lw_op;

/* Outcome of one expansion. */
enum {
  LW_STATUS_TOKENS = 0, /* `ops` and `text` hold the output token stream */
  LW_STATUS_ABORT = 1,  /* `text` holds the abort message, `ops` is empty */
};

typedef struct lw_output {
  uint32_t status; /* LW_STATUS_* */
  const lw_op* ops;
  size_t op_count;
  const char* text; /* UTF-8, not NUL-terminated */
  size_t text_len;
  void* owner; /* core-private; released by lw_output_free */
} lw_output;

#ifdef __cplusplus
#define LW_NOEXCEPT noexcept
#else
#define LW_NOEXCEPT
#endif

/*
 * Expands `#[derive(Display)]` on the item whose flattened trees are
 * `tokens[0..token_count)`, with texts in `text[0..text_len)`. Fills `out`,
 * which the caller must release with `lw_output_free`, whatever the status.
 */
void lw_derive_display(const lw_token* tokens, size_t token_count, const char* text,
                       size_t text_len, lw_output* out) LW_NOEXCEPT;

/* Releases what `lw_derive_display` stored in `out`; `out` is left empty. */
void lw_output_free(lw_output* out) LW_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* LOREWRIT_ABI_H */
