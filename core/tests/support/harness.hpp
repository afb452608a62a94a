// A minimal test harness for the core's C++ tests: no third-party framework.
//
// `TEST(name) { ... }` defines and registers a test. Inside it, `CHECK(cond)`
// and `CHECK_EQ(actual, expected)` record a failure (file:line, expected and
// actual) and let the test go on, so one run shows every broken row of a
// table. `SCOPE(text)` names what the following checks are about (a table
// row, typically); failures print every open scope. An exception escaping a
// test fails it. `main` runs every test whose name contains the first
// command-line argument (all without one), prints the failures, and closes
// with the single line `N passed, N failed`; it exits non-zero on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace lwtest {

using TestFunction = void (*)();

// Registers a test; returns a dummy so registration can run at static init.
int register_test(const char* name, TestFunction function);

// Records a failure of the running test.
void fail(const char* file, int line, const std::string& message);

// Quotes a text for a failure message: control characters and invisible
// white space are escaped so that a difference in them is visible.
std::string quote(std::string_view text);

// Printable form of a checked value.
inline std::string show(std::string_view v) {
  return quote(v);
}
inline std::string show(const std::string& v) {
  return quote(v);
}
inline std::string show(const char* v) {
  return v ? quote(v) : "nullptr";
}
inline std::string show(char v) {
  return quote(std::string_view(&v, 1));
}
inline std::string show(bool v) {
  return v ? "true" : "false";
}
inline std::string show(std::nullopt_t) {
  return "nullopt";
}
template <class T>
std::string show(const std::optional<T>& v) {
  return v ? show(*v) : "nullopt";
}
template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
std::string show(T v) {
  std::ostringstream out;
  if constexpr (std::is_enum_v<T>) {
    out << static_cast<long long>(v);
  } else {
    out << +v;
  }
  return out.str();
}

// Where two texts first differ, for long token dumps.
std::string first_difference(std::string_view actual, std::string_view expected);

template <class A, class E>
void check_eq(const char* file, int line, const char* actual_expr, const A& actual,
              const E& expected) {
  if (actual == expected) return;
  std::string message = std::string("CHECK_EQ(") + actual_expr +
                        ")\n    expected: " + show(expected) + "\n    actual:   " + show(actual);
  if constexpr (std::is_convertible_v<A, std::string_view> &&
                std::is_convertible_v<E, std::string_view>) {
    message += first_difference(actual, expected);
  }
  fail(file, line, message);
}

// Names the checks that follow it, until the end of its C++ scope.
class Scope {
 public:
  explicit Scope(std::string text);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace lwtest

#define LWTEST_CONCAT_(a, b) a##b
#define LWTEST_CONCAT(a, b) LWTEST_CONCAT_(a, b)

#define TEST(name)                                             \
  static void lwtest_##name();                                 \
  [[maybe_unused]] static const int lwtest_registered_##name = \
      ::lwtest::register_test(#name, &lwtest_##name);          \
  static void lwtest_##name()

#define CHECK(condition)                                                           \
  do {                                                                             \
    if (!(condition)) ::lwtest::fail(__FILE__, __LINE__, "CHECK(" #condition ")"); \
  } while (0)

#define CHECK_EQ(actual, expected) \
  ::lwtest::check_eq(__FILE__, __LINE__, #actual, (actual), (expected))

#define SCOPE(text) ::lwtest::Scope LWTEST_CONCAT(lwtest_scope_, __LINE__)(text)
