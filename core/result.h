#pragma once
// The one way an operation that can fail hands back its outcome: the value, or
// a Problem whose reason is written for the person who must act on it (the
// system's reason in words, the file or option it concerns). Callers test it
// like a pointer:
//
//   Result<Rate> rate = ParseRate(text);
//   if (!rate) return Fail("--rate: " + rate.Reason());
//   Use(*rate);

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace fbg {

struct Problem {
  std::string reason;
};

// A failed outcome of any Result type: `return Fail("cannot open " + path);`
inline Problem Fail(std::string reason) { return Problem{std::move(reason)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Problem problem) : state_(std::in_place_index<1>, std::move(problem)) {}

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // Only when Ok().
  T& Value() & { return std::get<0>(state_); }
  const T& Value() const& { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

  // Only when !Ok().
  const std::string& Reason() const { return std::get<1>(state_).reason; }
  const Problem& GetProblem() const { return std::get<1>(state_); }

 private:
  std::variant<T, Problem> state_;
};

// An operation with nothing to hand back but its success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Problem problem) : problem_(std::move(problem)) {}

  bool Ok() const { return !problem_.has_value(); }
  explicit operator bool() const { return Ok(); }
  const std::string& Reason() const { return problem_->reason; }
  const Problem& GetProblem() const { return *problem_; }

 private:
  std::optional<Problem> problem_;
};

using Status = Result<void>;

// A success with nothing to hand back: `return Done();`
inline Status Done() { return Status{}; }

}  // namespace fbg
