// Errors as values. An expansion step gives a value, a spanned error (which
// becomes compile-error tokens at the entry) or an abort (which ends the
// expansion with a message and no tokens).
#pragma once

#include <string>
#include <utility>
#include <variant>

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

using Failure = std::variant<SpannedError, Abort>;

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(SpannedError error) : state_(std::in_place_index<1>, std::move(error)) {}
  Result(Abort abort) : state_(std::in_place_index<2>, std::move(abort)) {}
  Result(Failure failure)
      : state_(failure.index() == 0
                   ? State(std::in_place_index<1>, std::get<0>(std::move(failure)))
                   : State(std::in_place_index<2>, std::get<1>(std::move(failure)))) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  T take() { return std::get<0>(std::move(state_)); }
  // Only when !ok().
  Failure failure() && {
    if (state_.index() == 1) return std::get<1>(std::move(state_));
    return std::get<2>(std::move(state_));
  }

 private:
  using State = std::variant<T, SpannedError, Abort>;
  State state_;
};

}  // namespace lorewrit::syntax
