// Dumps of an lw_output (see dump.hpp). The output is first validated and
// flattened into a list of pieces (a leaf, a group's opening or its closing),
// each with its text, spacing and span already named, COPY operations
// expanded through the input records; the dumps and the part selection then
// work on that list only.
#include "support/dump.hpp"

#include <cstdint>
#include <map>
#include <vector>

#include "check.hpp"

namespace lwtest {
namespace {

// How the flattened pieces name what they stand for.
struct DumpOptions {
  bool index_names = false;  // records as `#<index>` rather than by text
  bool punct_resolution = true;
  bool text_runs = false;
};

constexpr std::uint8_t kTextRun = 5;  // see ListingOptions::text_runs

struct Piece {
  enum Kind { Leaf, Open, Close } kind;
  std::string text;
  bool joint = false;
  std::string span;       // without the leading `@`
  std::size_t match = 0;  // Open: index of its Close
  // Leaf: `i` identifier, `p` punctuation, `l` copied literal, `s` new
  // string literal.
  char token = 0;
};

// Where a span is located and where it resolves names, each an input record
// index or a site.
struct Site {
  std::uint32_t location;
  std::uint32_t resolution;
};

Site site_of(std::uint32_t span) {
  if (span < LW_SPAN_MIXED_SITE && (span & LW_SPAN_MIXED_RESOLUTION) != 0) {
    return {span & ~LW_SPAN_MIXED_RESOLUTION, LW_SPAN_MIXED_SITE};
  }
  return {span, span};
}

const char* open_text(std::uint8_t delimiter) {
  switch (delimiter) {
    case LW_DELIMITER_PARENTHESIS:
      return "(";
    case LW_DELIMITER_BRACE:
      return "{";
    case LW_DELIMITER_BRACKET:
      return "[";
    default:
      return "\u27E6";
  }
}

const char* close_text(std::uint8_t delimiter) {
  switch (delimiter) {
    case LW_DELIMITER_PARENTHESIS:
      return ")";
    case LW_DELIMITER_BRACE:
      return "}";
    case LW_DELIMITER_BRACKET:
      return "]";
    default:
      return "\u27E7";
  }
}

// The closing delimiter of an opening one as pieces print it.
std::string close_text_of(const std::string& open) {
  for (std::uint8_t d = LW_DELIMITER_PARENTHESIS; d <= LW_DELIMITER_NONE; ++d) {
    if (open == open_text(d)) return close_text(d);
  }
  return "?";
}

class Flattener {
 public:
  Flattener(const Tokens& input, const DumpOptions& options) : input_(input), options_(options) {
    for (std::size_t i = 0; i < input.records.size(); ++i) ++name_count_[record_name(i)];
  }

  // Fills `pieces`; gives an empty string or what is wrong with the output.
  std::string run(const lw_output& out) {
    if (out.status == LW_STATUS_ABORT) {
      if (out.op_count != 0) return "abort with operations";
      if (out.text_len != 0 && out.text == nullptr) return "abort message pointer is null";
      abort_ = std::string(out.text ? out.text : "", out.text_len);
      aborted_ = true;
      return "";
    }
    if (out.status != LW_STATUS_TOKENS) return "unknown status " + std::to_string(out.status);
    if (out.op_count != 0 && out.ops == nullptr) return "operations pointer is null";
    if (out.text_len != 0 && out.text == nullptr) return "text pointer is null";
    std::string_view text(out.text ? out.text : "", out.text_len);
    // Open output groups: end index and delimiter.
    std::vector<std::pair<std::size_t, std::uint8_t>> open;
    for (std::size_t i = 0; i <= out.op_count; ++i) {
      while (!open.empty() && open.back().first == i) {
        close(open.back().second);
        open.pop_back();
      }
      if (i == out.op_count) break;
      const lw_op& op = out.ops[i];
      std::string where = "operation " + std::to_string(i) + ": ";
      if (op.kind == LW_OP_COPY) {
        if (op.arg >= input_.records.size())
          return where + "copy of input " + std::to_string(op.arg) + " out of range";
        copy(op.arg);
        continue;
      }
      const unsigned last_kind = options_.text_runs ? kTextRun : unsigned{LW_OP_GROUP};
      if (op.kind > last_kind) return where + "unknown kind " + std::to_string(op.kind);
      Site site = site_of(op.span);
      if (!valid(site.location)) return where + "span " + std::to_string(op.span) + " out of range";
      if (op.kind == LW_OP_GROUP) {
        if (op.detail > LW_DELIMITER_NONE) return where + "unknown delimiter";
        std::size_t limit = open.empty() ? out.op_count : open.back().first;
        if (op.arg > limit - i - 1) return where + "group overruns its parent";
        open.emplace_back(i + 1 + op.arg, op.detail);
        open_group(op.detail, span_text(site));
        continue;
      }
      if (op.text_offset > text.size() || op.text_len > text.size() - op.text_offset) {
        return where + "text out of range";
      }
      std::string_view t = text.substr(op.text_offset, op.text_len);
      if (op.kind == kTextRun) {
        text_run(t);
        continue;
      }
      Piece piece{Piece::Leaf, std::string(t), false, ""};
      if (op.kind == LW_OP_IDENT || op.kind == LW_OP_PUNCT) {
        // Located at `span`, resolving as `arg` does.
        Site resolution = site_of(op.arg);
        if (op.kind == LW_OP_PUNCT && !options_.punct_resolution) resolution = site;
        if (!valid(resolution.location))
          return where + "resolution span " + std::to_string(op.arg) + " out of range";
        site.resolution = resolution.resolution;
      }
      piece.span = span_text(site);
      if (op.kind == LW_OP_IDENT) {
        if (t.empty()) return where + "empty identifier";
        piece.token = 'i';
      } else if (op.kind == LW_OP_PUNCT) {
        if (t.size() != 1) return where + "punct of other than one character";
        if (op.detail > LW_SPACING_JOINT) return where + "unknown spacing";
        piece.joint = op.detail == LW_SPACING_JOINT;
        piece.token = 'p';
      } else {
        piece.text = "\"" + escape_debug(t, /*escape_single_quote=*/false) + "\"";
        piece.token = 's';
      }
      pieces_.push_back(piece);
    }
    return "";
  }

  bool aborted_ = false;
  std::string abort_;
  std::vector<Piece> pieces_;

 private:
  // Malformed records (which the core refuses) get a name too.
  std::string record_name(std::size_t i) const {
    const lw_token& r = input_.records[i];
    if (r.kind == LW_TOKEN_GROUP) return std::string(open_text(r.detail)) + close_text(r.detail);
    if (r.text_offset > input_.text.size() || r.text_len > input_.text.size() - r.text_offset)
      return "?";
    return std::string(input_.text_of(i));
  }

  bool valid(std::uint32_t site) const {
    return site == LW_SPAN_CALL_SITE || site == LW_SPAN_MIXED_SITE || site < input_.records.size();
  }

  // A valid site's name.
  std::string site_name(std::uint32_t site) const {
    if (site == LW_SPAN_CALL_SITE) return "c";
    if (site == LW_SPAN_MIXED_SITE) return "m";
    if (options_.index_names) return "#" + std::to_string(site);
    std::string name = record_name(site);
    if (name_count_.at(name) > 1) name += "#" + std::to_string(site);
    return name;
  }

  std::string span_text(Site site) const {
    if (site.location == site.resolution) return site_name(site.location);
    return site_name(site.location) + "~" + site_name(site.resolution);
  }

  // The tokens of a text run, as the compiler's lexer gives them, all at
  // the call site.
  void text_run(std::string_view run) {
    Tokens tokens = lex(run);
    const std::string call_site = site_name(LW_SPAN_CALL_SITE);
    std::vector<std::pair<std::size_t, std::uint8_t>> open;
    for (std::size_t i = 0; i <= tokens.records.size(); ++i) {
      while (!open.empty() && open.back().first == i) {
        close(open.back().second);
        open.pop_back();
      }
      if (i == tokens.records.size()) break;
      const lw_token& r = tokens.records[i];
      if (r.kind == LW_TOKEN_GROUP) {
        open.emplace_back(i + 1 + r.count, r.detail);
        open_group(r.detail, call_site);
      } else {
        pieces_.push_back(Piece{Piece::Leaf, std::string(tokens.text_of(i)),
                                r.kind == LW_TOKEN_PUNCT && r.detail == LW_SPACING_JOINT, call_site,
                                0, r.kind == LW_TOKEN_PUNCT ? 'p' : 'i'});
      }
    }
  }

  void open_group(std::uint8_t delimiter, const std::string& span) {
    open_pieces_.push_back(pieces_.size());
    pieces_.push_back(Piece{Piece::Open, open_text(delimiter), false, span});
  }

  void close(std::uint8_t delimiter) {
    pieces_[open_pieces_.back()].match = pieces_.size();
    open_pieces_.pop_back();
    pieces_.push_back(Piece{Piece::Close, close_text(delimiter), false, ""});
  }

  // The input tree at `index`, with the records' own spans.
  void copy(std::size_t index) {
    std::size_t end = index + 1 + input_.records[index].count;
    std::vector<std::pair<std::size_t, std::uint8_t>> open;
    for (std::size_t i = index; i <= end; ++i) {
      while (!open.empty() && open.back().first == i) {
        close(open.back().second);
        open.pop_back();
      }
      if (i == end) break;
      const lw_token& r = input_.records[i];
      std::string span = site_name(static_cast<std::uint32_t>(i));
      if (r.kind == LW_TOKEN_GROUP) {
        open.emplace_back(i + 1 + r.count, r.detail);
        open_group(r.detail, span);
      } else {
        char token = r.kind == LW_TOKEN_IDENT ? 'i' : r.kind == LW_TOKEN_PUNCT ? 'p' : 'l';
        pieces_.push_back(Piece{Piece::Leaf, std::string(input_.text_of(i)),
                                r.kind == LW_TOKEN_PUNCT && r.detail == LW_SPACING_JOINT, span, 0,
                                token});
      }
    }
  }

  const Tokens& input_;
  const DumpOptions& options_;
  std::map<std::string, int> name_count_;
  std::vector<std::size_t> open_pieces_;
};

// An identifier that can stand before `::` in a path: not a keyword other
// than the path keywords `self`, `Self`, `super` and `crate`.
bool is_path_segment(const std::string& text) {
  static const char* const keywords[] = {
      "as",     "async", "await",  "break", "const", "continue", "dyn",    "else",   "enum",
      "extern", "fn",    "for",    "if",    "impl",  "in",       "let",    "loop",   "match",
      "mod",    "move",  "mut",    "pub",   "ref",   "return",   "static", "struct", "trait",
      "type",   "union", "unsafe", "use",   "where", "while",
  };
  if (text.empty()) return false;
  unsigned char c = static_cast<unsigned char>(text[0]);
  if (!(c == '_' || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  for (const char* keyword : keywords) {
    if (text == keyword) return false;
  }
  return true;
}

std::string render(const std::vector<Piece>& pieces, std::size_t from, std::size_t to, bool spans) {
  std::string out;
  bool glue = true;  // no space before the next piece
  for (std::size_t i = from; i < to; ++i) {
    const Piece& p = pieces[i];
    bool empty_close =
        !spans && p.kind == Piece::Close && i > from && pieces[i - 1].kind == Piece::Open;
    // A `::` glues to a path segment before it: `core::fmt`, `Self::A`, but
    // not to a keyword: `impl ::core`.
    bool path_after_ident = !spans && p.kind == Piece::Leaf && p.text == ":" && p.joint &&
                            i + 1 < to && pieces[i + 1].text == ":" && i > from &&
                            pieces[i - 1].kind == Piece::Leaf && !pieces[i - 1].joint &&
                            is_path_segment(pieces[i - 1].text);
    if (!glue && !empty_close && !path_after_ident) out += ' ';
    out += p.text;
    if (spans && p.kind != Piece::Close) out += "@" + p.span;
    // A joint punct glues to what follows, and so does the `:` that ends a
    // `::`, so that paths read `::core::fmt::Display`.
    bool ends_path_separator = p.kind == Piece::Leaf && p.text == ":" && i > from &&
                               pieces[i - 1].joint && pieces[i - 1].text == ":";
    glue = !spans && (p.joint || ends_path_separator);
  }
  return out;
}

// Index of the piece after the tree that starts at `i`.
std::size_t tree_end(const std::vector<Piece>& pieces, std::size_t i) {
  return pieces[i].kind == Piece::Open ? pieces[i].match + 1 : i + 1;
}

// The range [from, to) of `part`, or false when it is not there.
bool select(const std::vector<Piece>& pieces, Section part, std::size_t* from, std::size_t* to) {
  if (part == Section::All) {
    *from = 0;
    *to = pieces.size();
    return true;
  }
  // The wrapper block's brace group, at the top level.
  std::size_t i = 0;
  while (i < pieces.size() && !(pieces[i].kind == Piece::Open && pieces[i].text == "{")) {
    i = tree_end(pieces, i);
  }
  if (i == pieces.size() || pieces[i].match == i + 1) return false;
  // Its last tree is the implementation body.
  std::size_t last = i + 1;
  for (std::size_t j = i + 1; j < pieces[i].match; j = tree_end(pieces, j)) last = j;
  if (pieces[last].kind != Piece::Open || pieces[last].text != "{") return false;
  if (part == Section::Header) {
    *from = i + 1;
    *to = last;
    return true;
  }
  // The last tree of the implementation body is the body of `fmt`.
  std::size_t body = 0;
  for (std::size_t j = last + 1; j < pieces[last].match; j = tree_end(pieces, j)) body = j;
  if (body == 0 || pieces[body].kind != Piece::Open || pieces[body].text != "{") return false;
  *from = body + 1;
  *to = pieces[body].match;
  return true;
}

}  // namespace

std::string dump_output(const Tokens& input, const lw_output& output, bool spans, Section part) {
  DumpOptions options;
  Flattener flat(input, options);
  std::string problem = flat.run(output);
  if (!problem.empty()) return "invalid output: " + problem;
  if (flat.aborted_) return "abort: " + flat.abort_;
  std::size_t from = 0;
  std::size_t to = 0;
  if (!select(flat.pieces_, part, &from, &to)) select(flat.pieces_, Section::All, &from, &to);
  return render(flat.pieces_, from, to, spans);
}

std::string dump_listing(const Tokens& input, const lw_output& output, ListingOptions options) {
  DumpOptions names;
  names.index_names = true;
  names.punct_resolution = options.punct_resolution;
  names.text_runs = options.text_runs;
  Flattener flat(input, names);
  std::string problem = flat.run(output);
  if (!problem.empty()) return "invalid output: " + problem + "\n";
  if (flat.aborted_) return "abort: " + escape_debug(flat.abort_, false) + "\n";
  std::string out;
  std::size_t depth = 0;
  for (const Piece& p : flat.pieces_) {
    if (p.kind == Piece::Close) {
      --depth;
      continue;
    }
    out.append(2 * depth, ' ');
    if (p.kind == Piece::Open) {
      out += "group " + p.text + close_text_of(p.text) + " @" + p.span + "\n";
      ++depth;
      continue;
    }
    switch (p.token) {
      case 'i':
        out += "ident " + p.text;
        break;
      case 'p':
        out += "punct " + p.text + (p.joint ? " joint" : " alone");
        break;
      case 'l':
        out += "literal " + p.text;
        break;
      default:
        out += "string " + p.text;
        break;
    }
    out += " @" + p.span + "\n";
  }
  return out;
}

namespace {

std::string run(std::string_view source, bool spans, Section part) {
  Tokens input = lex(source);
  lw_output out{};
  lw_derive_display(input.records.data(), input.records.size(), input.text.data(),
                    input.text.size(), &out);
  // Every expansion a test makes is held to the output contract, so that a
  // broken operation fails the test that wrote it.
  std::string dump;
  lorewrit::fuzz::Violation v{};
  if (out.status == LW_STATUS_TOKENS)
    v = lorewrit::fuzz::check_ops(out, input.records.size(), true);
  if (v.what != nullptr) {
    dump = std::string("contract violated: ") + v.what + " (op " + std::to_string(v.op) + ")";
  } else {
    dump = dump_output(input, out, spans, part);
  }
  lw_output_free(&out);
  return dump;
}

}  // namespace

std::string expand(std::string_view source, Section part) {
  return run(source, false, part);
}

std::string expand_spans(std::string_view source, Section part) {
  return run(source, true, part);
}

std::string erase_messages(std::string_view dump) {
  static constexpr std::string_view head = "::core::compile_error ! { \"";
  std::string out;
  std::size_t at = 0;
  while (at < dump.size()) {
    if (dump.compare(at, head.size(), head) != 0) {
      out.append(dump.substr(at));
      break;
    }
    // Skip the literal: up to the closing quote not escaped.
    std::size_t i = at + head.size();
    while (i < dump.size() && dump[i] != '"') i += dump[i] == '\\' ? 2 : 1;
    if (dump.compare(i, 3, "\" }") != 0) {
      out.append(dump.substr(at));
      break;
    }
    out += "::core::compile_error ! { \"…\" }";
    at = i + 3;
    if (at < dump.size() && dump[at] == ' ') {
      out += ' ';
      ++at;
    }
  }
  return out;
}

}  // namespace lwtest
