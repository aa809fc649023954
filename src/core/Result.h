// Errors as values. Every operation that can fail returns Result<T> or Status; the error
// carries the exact text the page (or standard error) shows. Exceptions stop at thread and
// binding boundaries and are turned into one of these.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quillet {

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

// `return fail("session not found: " + id);`
[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

// Wraps a cause with a fixed context: "failed to start pty: <cause>".
[[nodiscard]] inline std::unexpected<Error> fail(std::string_view context, const Error& cause) {
  std::string text(context);
  text += ": ";
  text += cause.message;
  return std::unexpected<Error>(Error{std::move(text)});
}

[[nodiscard]] inline Status ok() { return {}; }

}  // namespace quillet
