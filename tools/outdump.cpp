// The dumper of the output differential (cargo xtask outdiff): expands a fixed set
// of items with the core it is linked against and prints every expansion
// token by token (dump_listing in core/tests/support/dump.hpp), or compares
// two such dumps.
//
//   outdump [--punct-arg-unused] [--text-runs] [--items FILE] [--generate N] [--random N]
//           [SOURCE...]
//   outdump --compare BASE NEW [--show N]
//
// Items, in this order: those of an items file written by
// `lorewrit-difftest --dump-items`; each SOURCE file lexed as Rust source
// (the forgiving lexer of the fuzz targets), then 50 seeded mutations of
// each; --generate's seeded random items (ItemGenerator below); --random's
// seeded random byte strings decoded into records by the `tokens` fuzz
// target's decoder. Every item prints as `== <name>`, `input: <its
// records>` and its listing. --punct-arg-unused reads PUNCT's `arg` as the
// ABI did before it was a resolution (a core from before then);
// --text-runs reads the runs of call-site source text that cores between
// then and the return to one operation a token wrote.
//
// --compare exits 1 when the dumps differ, after printing the first N
// (default 5) differing items with their input and the lines around the
// first difference.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "decode.hpp"
#include "lorewrit/abi.h"
#include "support/dump.hpp"
#include "support/lexer.hpp"

namespace {

// splitmix64: the same items on every machine and for both builds.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // The state moves on by a fixed odd step and the shifts and multiplications mix a copy of it.
  // The sequence therefore depends on the seed and the number of draws alone: one draw added or
  // removed changes everything generated after it from the same Rng.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Zero for n == 0, without taking a draw. Otherwise the result is in [0, n), so callers that may
  // land just past the end of a string pass its size plus one.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }

 private:
  std::uint64_t state_;
};

// Replaces what `out` held. Binary mode keeps the bytes as they are, which matters for the items
// file, whose texts are cut out by byte length.
bool read_file(const char* path, std::string* out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

// Expands items one at a time and collects their printed form in `out_`, which goes to stdout in
// large blocks. Whatever is still buffered at the end is written only by a last call to flush().
class Dumper {
 public:
  explicit Dumper(lwtest::ListingOptions options) : options_(options) {}

  void item(const std::string& name, const lwtest::Tokens& input) {
    out_ += "== " + name + "\ninput: ";
    // Malformed records are described by their number alone, but they are still passed to the core
    // below, so its answer to bad input is part of the dump too.
    if (lorewrit::fuzz::classify(input.records, input.text) == lorewrit::fuzz::Records::Malformed) {
      out_ += "malformed, " + std::to_string(input.records.size()) + " records";
    } else {
      out_ += lwtest::escape_debug(lwtest::dump_records(input, true), false);
    }
    out_ += '\n';
    lw_output out{};
    lw_derive_display(input.records.data(), input.records.size(), input.text.data(),
                      input.text.size(), &out);
    // The listing is made before lw_output_free because it reads the answer that call releases.
    out_ += lwtest::dump_listing(input, out, options_);
    lw_output_free(&out);
    ++count_;
    // Past 1 MiB (1 << 20 bytes) the buffer is written out, so memory does not grow with the
    // number of items.
    if (out_.size() > (1u << 20)) flush();
  }

  void flush() {
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    out_.clear();
  }

  std::size_t count() const { return count_; }

 private:
  lwtest::ListingOptions options_;
  std::string out_;
  std::size_t count_ = 0;
};

// Reads an items file (difftest/src/items.rs); false when it is malformed.
bool items_file(const char* path, Dumper& dumper) {
  std::string all;
  if (!read_file(path, &all)) {
    std::fprintf(stderr, "outdump: cannot read %s\n", path);
    return false;
  }
  std::string_view s(all);
  // Takes the next line off the front of `s`, without its newline. With no newline left it returns
  // false and leaves `s` as it was. The views it hands out point into `all`, which must stay
  // unchanged while they are in use.
  auto line = [&s](std::string_view* out) {
    std::size_t end = s.find('\n');
    if (end == std::string_view::npos) return false;
    *out = s.substr(0, end);
    s.remove_prefix(end + 1);
    return true;
  };
  std::string_view l;
  if (!line(&l) || l != "lorewrit items 1") {
    std::fprintf(stderr, "outdump: %s is not an items file\n", path);
    return false;
  }
  while (!s.empty()) {
    std::string_view name;
    std::string_view sizes;
    if (!line(&name) || name.substr(0, 5) != "item " || !line(&sizes)) break;
    unsigned long count = 0;
    unsigned long text_len = 0;
    // sscanf needs a terminated string and a view has no terminator, hence the copy. The two
    // numbers are the count of record lines that follow and the byte length of the text after
    // them.
    if (std::sscanf(std::string(sizes).c_str(), "%lu %lu", &count, &text_len) != 2) break;
    lwtest::Tokens tokens;
    bool ok = true;
    for (unsigned long i = 0; i < count && ok; ++i) {
      unsigned kind = 0, detail = 0, reserved = 0, group_count = 0, offset = 0, len = 0;
      // One record a line, six numbers in the order of lw_token's fields. A short or unreadable
      // line clears `ok`, which ends the loop before anything is added for it.
      ok = line(&l) && std::sscanf(std::string(l).c_str(), "%u %u %u %u %u %u", &kind, &detail,
                                   &reserved, &group_count, &offset, &len) == 6;
      if (ok)
        tokens.records.push_back(
            lw_token{static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(detail),
                     static_cast<std::uint16_t>(reserved), group_count, offset, len});
    }
    // The text may hold newlines itself, so it is taken by length and then checked for the newline
    // that closes it. With sizes `2 5`, two record lines are followed by 5 bytes of text and a
    // newline, and 6 bytes are removed.
    if (!ok || s.size() < text_len + 1 || s[text_len] != '\n') break;
    tokens.text = std::string(s.substr(0, text_len));
    s.remove_prefix(text_len + 1);
    dumper.item(std::string(name.substr(5)), tokens);
  }
  if (!s.empty()) {
    // The count is of this file's items alone, because main reads the items file before it dumps
    // anything else.
    std::fprintf(stderr, "outdump: %s is malformed after %zu items\n", path, dumper.count());
    return false;
  }
  return true;
}

// Pieces that mutations insert: the attribute, doc, generics and fragment
// forms an item's expansion depends on, and stray delimiters.
constexpr std::string_view kPieces[] = {
    "#[lorewrit(\"{0} {x}\")]",
    "/// {x} {0:?}\n",
    "/** a\n * {y} */",
    "<T: Copy>",
    "where T: ::core::fmt::Debug,",
    "(u8, T)",
    "{ x: u8 }",
    "(",
    ")",
    "{",
    "}",
    "[",
    "]",
    "\u00AB",
    "\u00BB",
    "'a",
    "r#type",
    "::",
    ",",
    ";",
    "\"{}\"",
    "#[ignore_extra_doc_attributes]",
    "#[prefix_enum_doc_attributes]",
    "enum",
    "struct",
    "union",
    " = 1",
    "pub(crate)",
};

// Works on its own copy of the source, so each mutation starts from the unchanged file, and makes
// one to four edits that build on each other.
std::string mutate(std::string source, Rng& rng) {
  for (std::size_t edits = rng.below(4) + 1; edits > 0; --edits) {
    std::size_t at = rng.below(source.size() + 1);
    // One to eight bytes, cut short at the end of the source: in 10 bytes, at 7 with 6 drawn, 3
    // are left. At the very end the length is 0 and erasing or copying changes nothing.
    std::size_t len = std::min<std::size_t>(rng.below(8) + 1, source.size() - at);
    switch (rng.below(4)) {
      case 0:
        source.erase(at, len);
        break;
      case 1:
        // Copies the chosen bytes to a second random place, which makes duplicates of whatever
        // they held.
        source.insert(rng.below(source.size() + 1), source.substr(at, len));
        break;
      case 2:
        source.insert(at, kPieces[rng.below(std::size(kPieces))]);
        break;
      default:
        // Any byte value may be written, so the result need not be valid UTF-8. When `at` is the
        // end of the source there is no byte to replace and the edit does nothing.
        if (at < source.size()) source[at] = static_cast<char>(rng.next());
        break;
    }
  }
  return source;
}

void sources(const std::vector<const char*>& paths, Dumper& dumper, bool* ok) {
  constexpr int kMutations = 50;
  // One generator serves all the files in turn, so a file's mutations depend on how many readable
  // files came before it and on their contents. Both dumps must be given the same files in the
  // same order to be comparable.
  Rng rng(0x6F7574646966ull);
  for (const char* path : paths) {
    std::string source;
    if (!read_file(path, &source)) {
      std::fprintf(stderr, "outdump: cannot read %s\n", path);
      *ok = false;
      // An unreadable file is noted in `ok` for the exit code, and the remaining files are still
      // dumped.
      continue;
    }
    std::string name = std::string("source ") + path;
    dumper.item(name, lwtest::lex(source, lwtest::Lexing::Forgiving));
    for (int k = 0; k < kMutations; ++k) {
      dumper.item(name + " mutation " + std::to_string(k),
                  lwtest::lex(mutate(source, rng), lwtest::Lexing::Forgiving));
    }
  }
}

void random_records(long n, Dumper& dumper) {
  Rng rng(0x72616E646F6Dull);
  for (long k = 0; k < n; ++k) {
    // Between 1 and 300 bytes, so the decoder never gets an empty buffer.
    std::vector<std::uint8_t> bytes(rng.below(300) + 1);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng.next());
    lorewrit::fuzz::Decoded decoded = lorewrit::fuzz::decode_records(bytes.data(), bytes.size());
    lwtest::Tokens tokens{std::move(decoded.tokens), std::move(decoded.text)};
    dumper.item("random " + std::to_string(k), tokens);
  }
}

// A random item from a fixed seed, as source text: a struct, enum or union
// with random generics, where clauses, fields, variants, discriminants and
// macro fragments (« »), under doc comments, overrides and the helper
// attributes, whose texts name fields that exist and fields that do not.
// No expression draws twice unless && or ?: orders the draws: C++ leaves the
// order of two calls in one expression open, and g++ and clang++ take them
// in different orders, which would make the items the compiler's choice.
class ItemGenerator {
 public:
  // All items come from one sequence of draws, so an item depends on those generated before it,
  // and asking for more items only extends the list.
  explicit ItemGenerator(std::uint64_t seed) : rng_(seed) {}

  std::string item() {
    std::string s;
    // An enum's own docs are written while this is empty, so text() finds no field to name there
    // and takes its placeholders from the fixed list.
    fields_.clear();
    bool is_enum = rng_.below(3) == 0;
    // The fields are chosen before the attributes, because the texts draw names from `fields_`,
    // and before the body, which prints the same list.
    if (!is_enum) fields_ = field_names();
    attributes(s, is_enum);
    s += pick({"", "pub ", "pub(crate) ", "«pub» ", "pub(in crate::a) "});
    s += is_enum ? "enum E" : rng_.below(12) == 0 ? "union U" : "struct S";
    s += generics();
    if (is_enum) {
      s += where() + " {\n";
      for (std::size_t v = rng_.below(5); v > 0; --v) {
        // Each variant gets its own fields, again ahead of its docs. This also resets `named_` and
        // `unit_`, which body() reads. The variants count down: three of them are V3, V2, V1.
        fields_ = field_names();
        attributes(s, false);
        s += "    V" + std::to_string(v) + body(/*in_enum=*/true);
        if (rng_.below(6) == 0) s += pick({" = 1", " = 1 << 2", " = «3»"});
        s += ",\n";
      }
      s += "}";
    } else {
      s += body(false);
    }
    return s;
  }

 private:
  // The list lives only for the call, but the pointer returned is to a string literal and stays
  // valid.
  const char* pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + rng_.below(choices.size()));
  }

  // Named fields (names), unnamed ones (`0`, `1`, ...) or none.
  std::vector<std::string> field_names() {
    std::vector<std::string> names;
    std::size_t kind = rng_.below(3);
    std::size_t n = kind == 2 ? 0 : rng_.below(4);
    for (std::size_t i = 0; i < n; ++i) {
      if (kind != 0) {
        names.push_back(std::to_string(i));
        continue;
      }
      std::string name = pick({"x", "y", "name", "r#type", "formatter", "f"});
      if (i > 0 && rng_.below(2)) name += std::to_string(i);
      names.push_back(name);
    }
    if (kind == 0 && n == 0) names.push_back("x");
    named_ = kind == 0;
    unit_ = kind == 2;
    return names;
  }

  std::string type() {
    return pick({"u8", "T", "&'a str", "Vec<T>", "[u8; N]", "«T»", "(T, U)", "Option<&'a U>",
                 "::core::cell::Cell<u8>", "Box<dyn Fn(T) -> U>"});
  }

  // The where clause of a struct stands before the braces of named fields but after the
  // parentheses of unnamed ones, and a unit struct has it before the semicolon. For a variant it
  // is left out, as item() has already written the enum's.
  std::string body(bool in_enum) {
    if (unit_) return in_enum ? "" : where() + ";";
    std::string s;
    if (named_) {
      s += (in_enum ? "" : where()) + " { ";
      for (const std::string& name : fields_) s += name + ": " + type() + ", ";
      return s + "}";
    }
    s += "(";
    for (std::size_t i = 0; i < fields_.size(); ++i) s += type() + ", ";
    return s + ")" + (in_enum ? "" : where() + ";");
  }

  std::string generics() {
    if (rng_.below(2)) return "";
    std::string s = "<";
    for (std::size_t n = rng_.below(4) + 1; n > 0; --n) {
      s += pick({"'a, ", "'b: 'a, ", "T, ", "T: Clone + 'a, ", "U = u8, ", "const N: usize, ",
                 "T: ::core::fmt::Debug, ", "U: ?Sized, ", "V: «Copy», "});
    }
    return s + ">";
  }

  std::string where() {
    if (rng_.below(3)) return "";
    std::string s = " where ";
    for (std::size_t n = rng_.below(3) + 1; n > 0; --n) {
      s += pick({"T: Copy, ", "U: Into<T>, ", "for<'c> &'c T: Clone, ", "'a: 'b, ",
                 "«T»: Default, ", "Vec<T>: Send, "});
    }
    return s;
  }

  std::string text() {
    std::string s;
    for (std::size_t n = rng_.below(4) + 1; n > 0; --n) {
      switch (rng_.below(6)) {
        case 0:
          s += pick({"a ", "the error ", "{{literal}} ", "50% ", "`code` ", "\\u{e9} "});
          break;
        case 1:
          if (!fields_.empty()) {
            std::string name = fields_[rng_.below(fields_.size())];
            // A placeholder names a raw identifier without its prefix: the field `r#type` is
            // written as `{type}`.
            if (name.substr(0, 2) == "r#") name = name.substr(2);
            s += "{" + name + pick({"}", ":?}", ":>8}", ":.1$}", "}", "}"});
            break;
          }
          [[fallthrough]];
        default:
          s += pick({"{0} ", "{1:?} ", "{x} ", "{missing} ", "{self:?} ", "{:x} ", "{0:>1$} ",
                     "{} ", "{{}} ", "{", "{_0} "});
          break;
      }
    }
    return s;
  }

  void attributes(std::string& s, bool is_enum) {
    std::size_t docs = rng_.below(4);
    if (docs == 3) {
      s += "/**\n * " + text();
      s += "\n * " + text() + "\n */\n";
    } else {
      for (std::size_t i = 0; i < docs; ++i) s += "/// " + text() + "\n";
    }
    if (rng_.below(4) == 0) s += "#[lorewrit(\"" + text() + "\")]\n";
    if (rng_.below(5) == 0) s += "#[doc = \u00AB\"" + text() + "\"\u00BB]\n";
    if (rng_.below(3) == 0) s += "#[ignore_extra_doc_attributes]\n";
    if (is_enum && rng_.below(2)) s += "#[prefix_enum_doc_attributes]\n";
    if (rng_.below(4) == 0) s += pick({"#[derive(Debug)]\n", "#[cfg(any())]\n", "#[allow(x)]\n"});
  }

  Rng rng_;
  std::vector<std::string> fields_;
  bool named_ = false;
  bool unit_ = false;
};

void generated_items(long n, Dumper& dumper) {
  ItemGenerator generator(0x6974656D73ull);
  for (long k = 0; k < n; ++k) {
    std::string source = generator.item();
    // The escaped source is part of the name, so a differing item can be read straight from its
    // heading in the comparison.
    dumper.item("generated item " + std::to_string(k) + ": " + lwtest::escape_debug(source, false),
                lwtest::lex(source, lwtest::Lexing::Forgiving));
  }
}

// A dump split into items: each item's text from its `== ` line on.
std::vector<std::string_view> split_items(std::string_view dump) {
  std::vector<std::string_view> items;
  std::size_t at = 0;
  while (at < dump.size()) {
    std::size_t next = dump.find("\n== ", at);
    // The search finds the newline before the next heading; the added one leaves that newline with
    // the current item. In `== a\nx\n== b\ny\n` it is found at 6, so the items are bytes 0 to 7
    // and 7 to 14. An empty dump has no items.
    next = next == std::string_view::npos ? dump.size() : next + 1;
    items.push_back(dump.substr(at, next - at));
    at = next;
  }
  return items;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // A last line without a newline is kept, and a final newline does not add an empty line. Both
    // `min` calls keep the position within the text when no newline is found.
    std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

void show_difference(std::string_view base, std::string_view now) {
  std::vector<std::string_view> a = split_lines(base);
  std::vector<std::string_view> b = split_lines(now);
  // The first line is the item's heading. It exists because split_items makes no empty items.
  std::printf("%.*s\n", static_cast<int>(a[0].size()), a[0].data());
  if (a.size() > 1) {
    // The input line can be very long, so at most 2000 bytes are shown, with dots when it was cut.
    std::string_view input = a[1].substr(0, 2000);
    std::printf("  %.*s%s\n", static_cast<int>(input.size()), input.data(),
                a[1].size() > input.size() ? " ..." : "");
  }
  // Ends at the first unequal line, or at the length of the shorter item when that one is a prefix
  // of the other.
  std::size_t first = 0;
  while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
  // Starts five lines before the difference but never before index 2, as the heading and input are
  // already printed. With `first` at 20 the indexes 15 to 25 are shown, labelled 16 to 26; with
  // `first` at 4 they start at 2.
  std::size_t from = first > 2 + 5 ? first - 5 : 2;
  auto print = [&](const char* label, const std::vector<std::string_view>& lines) {
    std::printf("  %s (lines %zu to %zu of %zu):\n", label, from + 1,
                std::min(lines.size(), first + 6), lines.size());
    for (std::size_t i = from; i < lines.size() && i < first + 6; ++i) {
      std::printf("  %s %.*s\n", i == first ? ">" : " ", static_cast<int>(lines[i].size()),
                  lines[i].data());
    }
  };
  print("base", a);
  print("new", b);
}

int compare(const char* base_path, const char* new_path, long show) {
  std::string base;
  std::string now;
  if (!read_file(base_path, &base) || !read_file(new_path, &now)) {
    std::fprintf(stderr, "outdump: cannot read the dumps\n");
    return 2;
  }
  std::vector<std::string_view> a = split_items(base);
  std::vector<std::string_view> b = split_items(now);
  // Items are paired by position alone, so with unequal counts the pairs would not belong together
  // and nothing is compared.
  if (a.size() != b.size()) {
    std::printf("outdump: the dumps hold %zu and %zu items: not the same items\n", a.size(),
                b.size());
    return 1;
  }
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // Later differences are still counted, just not printed, so the total below covers the whole
    // dump whatever `show` is.
    if (static_cast<long>(differ) < show) show_difference(a[i], b[i]);
    ++differ;
  }
  std::printf("outdump: %zu of %zu items differ\n", differ, a.size());
  return differ == 0 ? 0 : 1;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: outdump [--punct-arg-unused] [--text-runs] [--items FILE] [--generate N] [--random N]\n"
               "               [SOURCE...]\n"
               "       outdump --compare BASE NEW [--show N]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  lwtest::ListingOptions options;
  const char* items = nullptr;
  long random = 0;
  long generate = 0;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    // Comparing is a mode of its own: it returns at once, and options given before it have no
    // effect. Without two paths after it, the argument falls through to the usage message.
    if (arg == "--compare" && i + 2 < argc) {
      long show = 5;
      if (i + 4 < argc && std::string_view(argv[i + 3]) == "--show") show = std::atol(argv[i + 4]);
      return compare(argv[i + 1], argv[i + 2], show);
    } else if (arg == "--punct-arg-unused") {
      options.punct_resolution = false;
    } else if (arg == "--text-runs") {
      options.text_runs = true;
    } else if (arg == "--items" && has_value) {
      items = argv[++i];
    } else if (arg == "--random" && has_value) {
      random = std::atol(argv[++i]);
    } else if (arg == "--generate" && has_value) {
      // atol gives 0 for text that is not a number, which asks for no items, the same as leaving
      // the option out.
      generate = std::atol(argv[++i]);
    } else if (arg.substr(0, 2) == "--") {
      // Reached by unknown options and also by a known one that needs a value but comes last.
      usage();
    } else {
      paths.push_back(argv[i]);
    }
  }
  Dumper dumper(options);
  // A failure here only changes the exit code; the other groups of items are still dumped.
  bool ok = items == nullptr || items_file(items, dumper);
  sources(paths, dumper, &ok);
  generated_items(generate, dumper);
  random_records(random, dumper);
  dumper.flush();
  // Goes to stderr, so that stdout holds nothing but the dump that --compare will read.
  std::fprintf(stderr, "outdump: %zu items\n", dumper.count());
  return ok ? 0 : 1;
}
