/*
 * Sends method names and JSON argument lists through a Registry and checks the CallOutcome that
 * comes back, which holds either a result or an error text. The fixture binds a fresh set of small
 * functions before each test, chosen to cover the parameter and return types. One table then runs
 * good and bad calls through call(); the other tests look at the reported arity and at binding a
 * name twice. Error texts are compared in full, so rewording one in the registry means changing
 * its row here.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/Registry.h"

namespace quillet::bridge {
namespace {

// An absent result and Json(nullptr) are different expectations: the first means the method
// returns nothing, the second that it returned a value which became null.
struct Row {
  std::string name;
  Json args;
  bool ok;
  std::optional<Json> result;  // expected value when ok
  std::string error;           // expected text when not ok
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r.bind("Concat", [](std::string a, std::string b) { return a + b; });
    // The two integer widths differ on purpose. 1 << 40 fits int64_t but not a 32-bit int, so as
    // the first argument it must be rejected and not cut down.
    r.bind("Add", [](int a, int64_t b) { return static_cast<int64_t>(a) + b; });
    r.bind("Not", [](bool v) { return !v; });
    r.bind("Count", [](std::vector<std::string> items) { return static_cast<int>(items.size()); });
    r.bind("Echo", [](std::vector<std::string> items) { return items; });
    r.bind("Nothing", [] {});
    r.bind("Check", [](std::string v) -> Status {
      if (v.empty()) return fail("value is empty");
      return ok();
    });
    r.bind("Lookup", [](std::string key) -> Result<std::map<std::string, int>> {
      if (key == "missing") return fail("no entry: " + key);
      return std::map<std::string, int>{{key, 1}};
    });
    r.bind("Explode", []() -> int { throw std::runtime_error("boom"); });
  }
  Registry r;
};

TEST_F(RegistryTest, ConvertsArgumentsAndResultsOrRejectsWithExactText) {
  // A single list argument is wrapped in Json::array explicitly, because nlohmann reads a braced
  // list made of pairs that start with a string as an object, as {{"k", 1}} shows.
  const std::vector<Row> rows = {
      {"Concat", {"a", "b"}, true, Json("ab"), ""},
      {"Add", {2, 40}, true, Json(42), ""},
      {"Add", {-3, 1}, true, Json(-2), ""},
      {"Not", {true}, true, Json(false), ""},
      {"Count", Json::array({Json::array({"x", "y"})}), true, Json(2), ""},
      {"Count", {nullptr}, true, Json(0), ""},  // the page's empty list
      {"Echo", Json::array({Json::array({"x"})}), true, Json::array({"x"}), ""},
      {"Echo", Json::array({Json::array()}), true, Json(nullptr), ""},  // empty list reaches the page as null
      {"Nothing", Json::array(), true, std::nullopt, ""},
      {"Nothing", nullptr, true, std::nullopt, ""},
      {"Check", {"v"}, true, std::nullopt, ""},
      {"Check", {""}, false, std::nullopt, "value is empty"},
      {"Lookup", {"k"}, true, Json({{"k", 1}}), ""},
      {"Lookup", {"missing"}, false, std::nullopt, "no entry: missing"},
      {"Missing", Json::array(), false, std::nullopt, "unknown method: Missing"},
      {"Concat", {"a"}, false, std::nullopt, "Concat: expected 2 arguments, got 1"},
      {"Not", Json::array(), false, std::nullopt, "Not: expected 1 argument, got 0"},
      {"Concat", {"a", 1}, false, std::nullopt, "Concat: argument 2 must be a string"},
      {"Add", {1.5, 1}, false, std::nullopt, "Add: argument 1 must be an integer"},
      {"Add", {"1", 1}, false, std::nullopt, "Add: argument 1 must be an integer"},
      {"Add", {int64_t{1} << 40, 1}, false, std::nullopt, "Add: argument 1 must be an integer"},
      {"Not", {1}, false, std::nullopt, "Not: argument 1 must be a boolean"},
      {"Count", Json::array({Json::array({"x", 2})}), false, std::nullopt, "Count: argument 1 must be a list of strings"},
      {"Count", {"x"}, false, std::nullopt, "Count: argument 1 must be a list of strings"},
      {"Concat", Json({{"a", 1}}), false, std::nullopt, "Concat: arguments must be a list"},
      {"Explode", Json::array(), false, std::nullopt, "Explode: internal error: boom"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name + " " + row.args.dump());
    CallOutcome out = r.call(row.name, row.args);
    EXPECT_EQ(out.ok, row.ok);
    if (row.ok) {
      // Presence is compared before the value, so a null result cannot pass for no result.
      EXPECT_EQ(out.result.has_value(), row.result.has_value());
      if (out.result && row.result) {
        EXPECT_EQ(*out.result, *row.result);
      }
    } else {
      EXPECT_EQ(out.error, row.error);
      EXPECT_FALSE(out.result.has_value());
    }
  }
}

TEST_F(RegistryTest, ReportsNamesAndArity) {
  auto sigs = r.signatures();
  EXPECT_EQ(sigs.at("Concat"), 2u);
  EXPECT_EQ(sigs.at("Nothing"), 0u);
  EXPECT_TRUE(r.contains("Echo"));
  // Names are matched with their case.
  EXPECT_FALSE(r.contains("echo"));
}

TEST_F(RegistryTest, BindingTheSameNameTwiceIsAProgrammingError) {
  // A second bind throws instead of replacing the first function, so a clash shows up at startup
  // and not as a wrong call later.
  EXPECT_THROW(r.bind("Nothing", [] {}), std::logic_error);
}

}  // namespace
}  // namespace quillet::bridge
