// The table of bound methods the page can call.
//
// One line binds a method: the handler's parameter types (std::string, bool, int, int64_t,
// std::vector<std::string>) say how the JSON arguments are converted, and its return type
// (void, a value, Status, Result<T>) says what the page receives:
//
//   registry.bind("CreateSession", [&](std::string id, std::string dir) { return app.CreateSession(id, dir); });
//
// A rejected call carries exactly the error text. A method without a result resolves with no value.
// A list result that is empty reaches the page as null. Unknown methods and argument lists of the
// wrong length or type are errors that name the method; a handler that throws becomes an error too.
//
// Thread rule: bind during construction only; call() may then run on many threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace quillet::bridge {

using Json = nlohmann::json;

struct CallOutcome {
  bool ok = true;
  std::optional<Json> result;  // absent: the call resolves with no value
  std::string error;           // the rejection text when !ok

  static CallOutcome value(Json v) { return {true, std::move(v), {}}; }
  static CallOutcome none() { return {true, std::nullopt, {}}; }
  static CallOutcome failure(std::string text) { return {false, std::nullopt, std::move(text)}; }
};

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<std::expected<T, Error>> : std::true_type {
  using Value = T;
};

const char* typeName(std::type_identity<std::string>);
const char* typeName(std::type_identity<bool>);
const char* typeName(std::type_identity<int>);
const char* typeName(std::type_identity<int64_t>);
const char* typeName(std::type_identity<std::vector<std::string>>);

bool convert(const Json& in, std::string& out);
bool convert(const Json& in, bool& out);
bool convert(const Json& in, int& out);
bool convert(const Json& in, int64_t& out);
bool convert(const Json& in, std::vector<std::string>& out);

// The JSON the page receives for a method's value: an empty list becomes null.
template <class T>
Json toPage(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (IsVector<V>::value) {
    if (value.empty()) return nullptr;
  }
  return Json(std::forward<T>(value));
}

template <class R>
CallOutcome wrapResult(R&& r) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, Status>) {
    if (!r) return CallOutcome::failure(r.error().message);
    return CallOutcome::none();
  } else if constexpr (IsResult<V>::value) {
    if (!r) return CallOutcome::failure(r.error().message);
    return CallOutcome::value(toPage(std::move(*r)));
  } else {
    return CallOutcome::value(toPage(std::forward<R>(r)));
  }
}

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> {
  using Return = R;
  using Args = std::tuple<std::remove_cvref_t<A>...>;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (C::*)(A...) const> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::remove_cvref_t<A>...>;
};

std::string argumentError(std::string_view method, size_t index, const char* expected);
std::string arityError(std::string_view method, size_t expected, size_t got);

template <class Args, size_t... I>
bool convertAll([[maybe_unused]] std::string_view method, [[maybe_unused]] const Json& in,
                [[maybe_unused]] Args& out, [[maybe_unused]] std::string& error, std::index_sequence<I...>) {
  bool good = true;
  (
      [&] {
        if (!good) return;
        if (!convert(in[I], std::get<I>(out))) {
          error = argumentError(
              method, I + 1, typeName(std::type_identity<std::tuple_element_t<I, Args>>{}));
          good = false;
        }
      }(),
      ...);
  return good;
}

}  // namespace detail

class Registry {
 public:
  using Handler = std::function<CallOutcome(const Json& args)>;

  template <class F>
  void bind(std::string name, F fn) {
    using Sig = detail::Signature<std::decay_t<F>>;
    using Args = typename Sig::Args;
    using Return = typename Sig::Return;
    constexpr size_t arity = std::tuple_size_v<Args>;
    std::string method = name;
    add(std::move(name), arity,
        [fn = std::move(fn), method = std::move(method)](const Json& in) -> CallOutcome {
          Args args;
          std::string error;
          if (!detail::convertAll(method, in, args, error, std::make_index_sequence<arity>{})) {
            return CallOutcome::failure(std::move(error));
          }
          if constexpr (std::is_void_v<Return>) {
            std::apply(fn, std::move(args));
            return CallOutcome::none();
          } else {
            return detail::wrapResult(std::apply(fn, std::move(args)));
          }
        });
  }

  // Runs one call. `args` must be the JSON array of the call's arguments (null counts as none).
  // Never throws.
  CallOutcome call(std::string_view method, const Json& args) const;

  bool contains(std::string_view method) const;

  // Calls of these methods that name the same first argument (a session id) run one at a time,
  // in the order the page sent them: typed input must arrive as typed.
  void keepInOrder(std::initializer_list<std::string_view> methods);
  bool inOrder(std::string_view method) const;
  // Name → number of arguments, sorted by name.
  std::map<std::string, size_t> signatures() const;

 private:
  struct Entry {
    size_t arity;
    Handler handler;
    bool inOrder = false;
  };
  void add(std::string name, size_t arity, Handler handler);
  std::map<std::string, Entry, std::less<>> methods_;
};

}  // namespace quillet::bridge
