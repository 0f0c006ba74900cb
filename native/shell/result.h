// A value or a short error text: how native code reports failures.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace bramble {

struct Error {
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error e) : v_(std::move(e)) {}

  // Decided by position in the variant: index 0 holds the value, index 1 the error.
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Test ok() first: on a failed result std::get throws std::bad_variant_access, as error() does
  // on a successful one.
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }
// Returns a plain Error, which converts to whichever Result<T> the calling function returns, so
// the caller need not name T.
inline Error fail(std::string text) { return Error{std::move(text)}; }

}  // namespace bramble
