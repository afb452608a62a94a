// Size and depth through the C ABI alone: each shape of item is expanded at
// a hundredth, a tenth and all of its size, and the time must not grow much
// faster than the size from one to the next. Every expansion runs on a
// thread with a small stack, so any recursion that grows with the input's
// nesting would overflow it. Each answer is also checked against the ABI's
// contract and against the outcome the shape must have.
//
//   abi_stress [--quick] [--only NAME]
//
// --quick divides every size by ten.
#include <pthread.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "support/lexer.hpp"

namespace {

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

// A compile error is the identifier `compile_error`.
Outcome outcome_of(const lw_output& out) {
  if (out.status != LW_STATUS_TOKENS) return Outcome::Abort;
  constexpr std::string_view kName = "compile_error";
  for (std::size_t i = 0; i < out.op_count; ++i) {
    const lw_op& op = out.ops[i];
    std::string_view text(out.text + op.text_offset, op.text_len);
    if (op.kind == LW_OP_IDENT && text == kName) return Outcome::Error;
  }
  return Outcome::Tokens;
}

struct Options {
  bool quick = false;
  const char* only = nullptr;
  int failures = 0;
};

// The growth check: time ~ size^k, with k taken per decade from the fastest
// of several runs at each size, and judged on each decade whose larger size
// takes long enough to time. Linear code gives k near 1, a little above where
// the input outgrows the caches (up to 1.4 on a loaded machine); a quadratic
// step gives 2. Rounds alternate the sizes, so that a spell of load slows all
// of them rather than only the one being timed.
constexpr double kMaxExponent = 1.7;
constexpr int kRounds = 7;
constexpr double kMinSeconds = 0.01;

double exponent(double small_seconds, double large_seconds) {
  return std::log10(large_seconds / std::max(small_seconds, 1e-7));
}

void run_all(Options& options) {
  std::printf("%-44s %21s %21s %21s %s\n", "shape", "1/100", "1/10", "full size",
              "exponent per decade");
  for (const Shape& shape : shapes()) {
    if (options.only && std::strstr(shape.name, options.only) == nullptr) continue;
    std::size_t full = options.quick ? shape.size / 10 : shape.size;
    const std::size_t sizes[3] = {std::max<std::size_t>(full / 100, 1), full / 10, full};
    std::vector<lwtest::Tokens> inputs;
    for (std::size_t size : sizes) inputs.push_back(lwtest::lex(shape.source(size)));
    double best[3] = {1e30, 1e30, 1e30};
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < 3; ++i) {
        lw_output out{};
        auto start = std::chrono::steady_clock::now();
        lw_derive_display(inputs[i].records.data(), inputs[i].records.size(), inputs[i].text.data(),
                          inputs[i].text.size(), &out);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best[i] = std::min(best[i], took.count());
        Outcome outcome = outcome_of(out);
        lw_output_free(&out);
        if (outcome != shape.expected && ok) {
          std::printf("%-44s FAILED at %zu %s: %s, expected %s\n", shape.name, sizes[i], shape.unit,
                      name_of(outcome), name_of(shape.expected));
          ok = false;
        }
      }
    }
    char cells[3][64];
    for (int i = 0; i < 3; ++i) {
      std::snprintf(cells[i], sizeof cells[i], "%zu %s: %.2f ms", sizes[i], shape.unit,
                    best[i] * 1e3);
    }
    double k[2] = {exponent(best[0], best[1]), exponent(best[1], best[2])};
    std::printf("%-44s %21s %21s %21s %4.2f %4.2f", shape.name, cells[0], cells[1], cells[2], k[0],
                k[1]);
    for (int i = 0; i < 2; ++i) {
      if (k[i] > kMaxExponent && best[i + 1] > kMinSeconds) {
        std::printf("  FAILED: grows faster than linearly");
        ok = false;
        break;
      }
    }
    std::printf("\n");
    std::fflush(stdout);
    // The contract, at the full size (aborts the process on a violation).
    lorewrit::fuzz::expand_and_check(inputs[2].records, inputs[2].text,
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
#if defined(__GLIBC__)
  // Freed memory stays with the process, so that each timed run reuses the
  // pages of the one before instead of faulting in fresh ones. The kernel's
  // cost for those grows with the machine's load and made linear expansions
  // of the largest sizes look superlinear on a busy machine.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
#endif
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
