// The harness's registry, failure reporting and `main` (see harness.hpp).
#include "support/harness.hpp"

#include <cstdio>
#include <exception>
#include <vector>

namespace lwtest {
namespace {

// Collects tests before `main` starts, runs those the filter selects and turns failed checks into
// an exit code. Registration appends to a list that `main` walks in order. `main` sets the current
// name and zeroes the failure count before each test; `fail` then raises that count, and `main`
// reads it afterwards to decide whether the test passed. The open scopes form a stack shared
// between `Scope` objects and `fail`, which prints it from outermost to innermost.
struct Test {
  const char* name;
  TestFunction function;
};

// Function-local statics: registration runs during static initialisation of
// other translation units, in no fixed order.
std::vector<Test>& registry() {
  static std::vector<Test> tests;
  return tests;
}

std::vector<std::string>& scopes() {
  static std::vector<std::string> open;
  return open;
}

int& failures_in_current_test() {
  static int count = 0;
  return count;
}

const char*& current_test() {
  static const char* name = "";
  return name;
}

}  // namespace

// Keeps only the pointer, so `name` must outlive the run; `TEST` passes a string literal.
int register_test(const char* name, TestFunction function) {
  registry().push_back(Test{name, function});
  return 0;
}

void fail(const char* file, int line, const std::string& message) {
  ++failures_in_current_test();
  std::printf("%s:%d: FAILED in %s: %s\n", file, line, current_test(), message.c_str());
  for (const std::string& scope : scopes()) std::printf("    in: %s\n", scope.c_str());
}

Scope::Scope(std::string text) {
  scopes().push_back(std::move(text));
}
// Pops the newest entry whichever object dies, so scopes must end in reverse order of creation, as
// block-local ones do.
Scope::~Scope() {
  scopes().pop_back();
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and get escaped below as
  // control characters.
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
      continue;
    }
    // U+00A0 (C2 A0) and U+3000 (E3 80 80) look like spaces: make them visible.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      out += "\\u{a0}";
      // Steps over the second byte; the loop's own increment passes the first.
      ++i;
      continue;
    }
    if (c == 0xE3 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) == 0x80) {
      out += "\\u{3000}";
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

std::string first_difference(std::string_view actual, std::string_view expected) {
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // Starts up to 20 bytes early for context: a difference at byte 50 shows bytes 30 to 79. `from`
  // never exceeds either length, so `substr` can't throw, even when one text is a prefix of the
  // other.
  std::size_t from = at < 20 ? 0 : at - 20;
  return "\n    first difference at byte " + std::to_string(at) + ": expected ..." +
         quote(expected.substr(from, 50)) + "..., actual ..." + quote(actual.substr(from, 50)) +
         "...";
}

}  // namespace lwtest

int main(int argc, char** argv) {
  using namespace lwtest;
  std::string_view filter = argc > 1 ? argv[1] : "";
  int passed = 0;
  int failed = 0;
  for (const Test& test : registry()) {
    // An empty filter is found in every name, so it selects all tests.
    if (std::string_view(test.name).find(filter) == std::string_view::npos) continue;
    current_test() = test.name;
    failures_in_current_test() = 0;
    try {
      test.function();
    } catch (const std::exception& error) {
      // Unwinding has already destroyed the test's local scopes here, so this report lists none of
      // them.
      fail("(test)", 0, std::string("uncaught exception: ") + error.what());
    } catch (...) {
      fail("(test)", 0, "uncaught exception of unknown type");
    }
    scopes().clear();
    if (failures_in_current_test() == 0) {
      ++passed;
    } else {
      ++failed;
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  // A filter that matches no test also exits with 1, so a mistyped name doesn't pass as success.
  return failed == 0 && passed + failed > 0 ? 0 : 1;
}
