/*
 * Checks a page call's JSON arguments, runs the bound handler and turns what happens into a
 * CallOutcome. call() finds the entry and compares the argument count, then the handler's wrapper
 * runs the convert() overloads in order and stops at the first that fails, wording the error with
 * typeName(). call() takes no lock, so binding and keepInOrder() must be finished before other
 * threads start calling.
 */
#include "bridge/Registry.h"

#include <exception>
#include <limits>
#include <stdexcept>

namespace quillet::bridge {
namespace detail {

const char* typeName(std::type_identity<std::string>) { return "a string"; }
const char* typeName(std::type_identity<bool>) { return "a boolean"; }
const char* typeName(std::type_identity<int>) { return "an integer"; }
const char* typeName(std::type_identity<int64_t>) { return "an integer"; }
const char* typeName(std::type_identity<std::vector<std::string>>) { return "a list of strings"; }

bool convert(const Json& in, std::string& out) {
  if (!in.is_string()) return false;
  out = in.get_ref<const std::string&>();
  return true;
}

bool convert(const Json& in, bool& out) {
  if (!in.is_boolean()) return false;
  out = in.get<bool>();
  return true;
}

// The JSON parser stores non-negative integers as unsigned and negative ones as signed, so -5
// takes the first branch and 5 the second. 9223372036854775808, one past the int64_t maximum, is
// refused, and so is 3.0, which is a float.
bool convert(const Json& in, int64_t& out) {
  if (in.is_number_integer() && !in.is_number_unsigned()) {
    out = in.get<int64_t>();
    return true;
  }
  if (in.is_number_unsigned()) {
    auto v = in.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(v);
    return true;
  }
  return false;
}

bool convert(const Json& in, int& out) {
  int64_t wide = 0;
  if (!convert(in, wide)) return false;
  // 3000000000 fits int64_t but not int, so it is refused here rather than narrowed to another
  // number.
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(wide);
  return true;
}

bool convert(const Json& in, std::vector<std::string>& out) {
  out.clear();
  if (in.is_null()) return true;  // the page sends null for an empty list
  if (!in.is_array()) return false;
  out.reserve(in.size());
  for (const auto& item : in) {
    // A bad item leaves out partly filled; convertAll() then reports failure and the handler is
    // not run.
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  return true;
}

std::string argumentError(std::string_view method, size_t index, const char* expected) {
  return std::string(method) + ": argument " + std::to_string(index) + " must be " + expected;
}

std::string arityError(std::string_view method, size_t expected, size_t got) {
  return std::string(method) + ": expected " + std::to_string(expected) + " argument" +
         (expected == 1 ? "" : "s") + ", got " + std::to_string(got);
}

}  // namespace detail

void Registry::add(std::string name, size_t arity, Handler handler) {
  auto [it, inserted] = methods_.emplace(std::move(name), Entry{arity, std::move(handler)});
  // The emplace may already have consumed name, so the message uses the stored key.
  if (!inserted) throw std::logic_error("method bound twice: " + it->first);
}

CallOutcome Registry::call(std::string_view method, const Json& args) const {
  auto it = methods_.find(method);
  if (it == methods_.end()) return CallOutcome::failure("unknown method: " + std::string(method));
  static const Json kNoArgs = Json::array();
  const Json& list = args.is_null() ? kNoArgs : args;
  if (!list.is_array()) return CallOutcome::failure(std::string(method) + ": arguments must be a list");
  // convertAll() indexes the list without checking bounds, so the count has to match first. Null
  // counts as an empty list: a one-argument method then answers "expected 1 argument, got 0".
  if (list.size() != it->second.arity) {
    return CallOutcome::failure(detail::arityError(method, it->second.arity, list.size()));
  }
  try {
    return it->second.handler(list);
  } catch (const std::exception& e) {
    return CallOutcome::failure(std::string(method) + ": internal error: " + e.what());
  } catch (...) {
    return CallOutcome::failure(std::string(method) + ": internal error");
  }
}

bool Registry::contains(std::string_view method) const { return methods_.find(method) != methods_.end(); }

void Registry::keepInOrder(std::initializer_list<std::string_view> methods) {
  for (auto name : methods) {
    auto it = methods_.find(name);
    // Names must be bound before this runs; those listed ahead of a missing one keep their flag.
    if (it == methods_.end()) throw std::logic_error("keepInOrder: not bound: " + std::string(name));
    it->second.inOrder = true;
  }
}

bool Registry::inOrder(std::string_view method) const {
  auto it = methods_.find(method);
  return it != methods_.end() && it->second.inOrder;
}

std::map<std::string, size_t> Registry::signatures() const {
  std::map<std::string, size_t> out;
  for (const auto& [name, entry] : methods_) out.emplace(name, entry.arity);
  return out;
}

}  // namespace quillet::bridge
