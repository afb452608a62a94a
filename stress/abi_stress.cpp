// Size and depth through the C ABI alone: each shape of item is expanded at
// a tenth of its size and at its full size, and the time of the larger must
// stay within a linear factor of the smaller's. Every expansion runs on a
// thread with a small stack, so any recursion that grows with the input's
// nesting would overflow it. Each answer is also checked against the ABI's
// contract and against the outcome the shape must have.
//
//   abi_stress [--quick] [--only NAME]
//
// --quick divides every size by ten.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "lexer.hpp"

namespace {

using lorewrit::fuzz::Lexed;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(s);
  return out;
}

// Bytes of `«` and `»`, the lexer's undelimited group.
constexpr std::string_view kOpenNone = "\xC2\xAB";
constexpr std::string_view kCloseNone = "\xC2\xBB";

enum class Outcome { Tokens, Error, Abort };

const char* name_of(Outcome o) {
  return o == Outcome::Tokens ? "tokens" : o == Outcome::Error ? "compile error" : "abort";
}

struct Shape {
  const char* name;
  const char* unit;
  std::size_t size;  // full size, in `unit`s
  Outcome expected;
  std::function<std::string(std::size_t)> source;
};

std::vector<Shape> shapes() {
  return {
      {"nested groups in a field type", "groups", 100000, Outcome::Tokens,
       [](std::size_t n) {
         return "/// nested {a}\nstruct S { a: " + repeat("(", n) + "u8" + repeat(")", n) + " }";
       }},
      {"nested groups as the whole input", "groups", 100000, Outcome::Error,
       [](std::size_t n) { return repeat("([{", n / 3) + repeat("}])", n / 3); }},
      {"nested undelimited groups around a doc", "groups", 100000, Outcome::Tokens,
       [](std::size_t n) {
         return "#[doc = " + repeat(kOpenNone, n) + "\"text {a}\"" + repeat(kCloseNone, n) +
                "]\nstruct S { a: u8 }";
       }},
      {"nested undelimited groups in the override", "groups", 100000, Outcome::Tokens,
       [](std::size_t n) {
         return "#[lorewrit(" + repeat(kOpenNone, n) + "\"x {0}\"" + repeat(kCloseNone, n) +
                ")]\nstruct S(u8);";
       }},
      {"named fields", "fields", 100000, Outcome::Tokens,
       [](std::size_t n) {
         std::string s = "/// {f0} and {f" + std::to_string(n - 1) + "}\nstruct S {\n";
         for (std::size_t i = 0; i < n; ++i) s += "    pub f" + std::to_string(i) + ": u8,\n";
         return s + "}";
       }},
      {"unnamed fields", "fields", 100000, Outcome::Tokens,
       [](std::size_t n) { return "/// {0}\nstruct S(" + repeat("Vec<u8>, ", n) + ");"; }},
      {"variants", "variants", 100000, Outcome::Tokens,
       [](std::size_t n) {
         std::string s = "enum E {\n";
         for (std::size_t i = 0; i < n; ++i) {
           std::string v = "V" + std::to_string(i);
           s += i % 3 == 0   ? "    /// unit\n    " + v + ",\n"
                : i % 3 == 1 ? "    /// tuple {0}\n    " + v + "(u8),\n"
                             : "    /// named {x}\n    " + v + " { x: u8 } = 1 << 2,\n";
         }
         return s + "}";
       }},
      {"doc comment", "KiB", 1024, Outcome::Tokens,
       [](std::size_t kib) {
         std::string s = "/**\n";
         std::string_view line = " * a line {x} of {{text}} \\ \"quoted\" \xE3\x80\x80 padding\n";
         while (s.size() < kib * 1024) s.append(line);
         return s + " */\nstruct S { x: u8 }";
       }},
      {"doc attributes", "lines", 100000, Outcome::Tokens,
       [](std::size_t n) {
         return "#[ignore_extra_doc_attributes]\n" + repeat("/// a line\n", n) + "struct S;";
       }},
      {"type parameters", "parameters", 100000, Outcome::Tokens,
       [](std::size_t n) {
         std::string s = "/// p\nstruct S<";
         for (std::size_t i = 0; i < n; ++i) s += "T" + std::to_string(i) + ", ";
         return s + ">(T0);";
       }},
      {"where predicates", "predicates", 100000, Outcome::Tokens,
       [](std::size_t n) {
         std::string s = "/// p\nstruct S<T, U>(T, U) where ";
         for (std::size_t i = 0; i < n; ++i) s += "U: Into<[u8; " + std::to_string(i) + "]>, ";
         return s + ";";
       }},
      {"enum doc and variants under the prefix", "variants", 20000, Outcome::Tokens,
       [](std::size_t n) {
         std::string s = "#[prefix_enum_doc_attributes]\n#[ignore_extra_doc_attributes]\n" +
                         repeat("/// enum\n", n) + "enum E {\n";
         for (std::size_t i = 0; i < n; ++i) s += "    /// v\n    V" + std::to_string(i) + ",\n";
         return s + "}";
       }},
  };
}

Outcome outcome_of(const lw_output& out) {
  if (out.status != LW_STATUS_TOKENS) return Outcome::Abort;
  for (std::size_t i = 0; i < out.op_count; ++i) {
    const lw_op& op = out.ops[i];
    if (op.kind == LW_OP_IDENT &&
        std::string_view(out.text + op.text_offset, op.text_len) == "compile_error") {
      return Outcome::Error;
    }
  }
  return Outcome::Tokens;
}

struct Measured {
  double seconds;
  Outcome outcome;
};

// Best of `runs` expansions.
Measured measure(const Lexed& lexed, int runs) {
  Measured best{1e30, Outcome::Abort};
  for (int r = 0; r < runs; ++r) {
    lw_output out{};
    auto start = std::chrono::steady_clock::now();
    lw_derive_display(lexed.tokens.data(), lexed.tokens.size(), lexed.text.data(),
                      lexed.text.size(), &out);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best.seconds = std::min(best.seconds, took.count());
    best.outcome = outcome_of(out);
    lw_output_free(&out);
  }
  return best;
}

struct Options {
  bool quick = false;
  const char* only = nullptr;
  int failures = 0;
};

// Linear growth over a tenfold size; a quadratic step would give about 100.
constexpr double kMaxRatio = 30;

void run_all(Options& options) {
  std::printf("%-44s %22s %22s %7s\n", "shape", "small", "large", "ratio");
  for (const Shape& shape : shapes()) {
    if (options.only && std::strstr(shape.name, options.only) == nullptr) continue;
    std::size_t large = options.quick ? shape.size / 10 : shape.size;
    std::size_t small = large / 10;
    Lexed small_input = lorewrit::fuzz::lex(shape.source(small));
    Lexed large_input = lorewrit::fuzz::lex(shape.source(large));
    Measured a = measure(small_input, 5);
    Measured b = measure(large_input, 3);
    double ratio = b.seconds / std::max(a.seconds, 1e-6);
    char left[64], right[64];
    std::snprintf(left, sizeof left, "%zu %s: %.2f ms", small, shape.unit, a.seconds * 1e3);
    std::snprintf(right, sizeof right, "%zu %s: %.2f ms", large, shape.unit, b.seconds * 1e3);
    std::printf("%-44s %22s %22s %7.1f", shape.name, left, right, ratio);
    bool ok = true;
    if (a.outcome != shape.expected || b.outcome != shape.expected) {
      std::printf("  FAILED: %s, expected %s", name_of(b.outcome), name_of(shape.expected));
      ok = false;
    }
    if (ratio > kMaxRatio && b.seconds > 0.01) {
      std::printf("  FAILED: grows faster than linearly");
      ok = false;
    }
    std::printf("\n");
    std::fflush(stdout);
    // The contract, at the large size (aborts the process on a violation).
    lorewrit::fuzz::expand_and_check(large_input.tokens, large_input.text,
                                     lorewrit::fuzz::Records::Valid);
    if (!ok) ++options.failures;
  }
}

void* run_thread(void* options) {
  run_all(*static_cast<Options*>(options));
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      options.quick = true;
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      options.only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: abi_stress [--quick] [--only NAME]\n");
      return 2;
    }
  }
  // A small stack: the core must not recurse in proportion to the input.
  constexpr std::size_t kStack = 512 * 1024;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStack);
  pthread_t thread;
  if (pthread_create(&thread, &attr, run_thread, &options) != 0) {
    std::perror("abi_stress: pthread_create");
    return 2;
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  std::printf("stack of the expanding thread: %zu KiB; %d shape(s) failed\n", kStack / 1024,
              options.failures);
  return options.failures == 0 ? 0 : 1;
}
