// Errors as values. An expansion step gives a value, a spanned error (which
// becomes compile-error tokens at the entry) or an abort (which ends the
// expansion with a message and no tokens).
#pragma once

#include <string>
#include <utility>

#include "syntax/tokens.hpp"

namespace lorewrit::syntax {

struct SpannedError {
  std::string message;
  Span start;
  Span end;
};

struct Abort {
  std::string message;
};

// A spanned error or an abort, as it travels up.
struct Failure {
  bool is_abort = false;
  SpannedError error;  // the message (and, unless an abort, the spans)
};

// A value or a failure. Deliberately not built on std::variant: the core is
// compiled on every user's critical path, and this is a fraction of its cost.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)), ok_(true) {}
  Result(SpannedError error) : failure_{false, std::move(error)} {}
  Result(Abort abort) : failure_{true, SpannedError{std::move(abort.message), {}, {}}} {}
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return ok_; }
  T& value() { return value_; }
  T take() { return std::move(value_); }
  // Only when !ok().
  Failure failure() && { return std::move(failure_); }

 private:
  T value_{};
  Failure failure_;
  bool ok_ = false;
};

}  // namespace lorewrit::syntax
