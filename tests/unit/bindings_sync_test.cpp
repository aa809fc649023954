// The page's typed bindings, the backend's method table and the published method index must
// agree: same names, same number of arguments.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "app/App.h"
#include "bridge/Registry.h"

namespace quillet {
namespace {

// Reads one "name count" pair per line, skipping blank lines and # comments. A repeated name keeps
// its last count, and a file that can't be opened gives an empty map.
std::map<std::string, size_t> publishedIndex() {
  std::ifstream in(std::string(QUILLET_TEST_FIXTURES) + "/bound_methods.txt");
  std::map<std::string, size_t> out;
  std::string name;
  size_t arity = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fields >> name >> arity;
    out[name] = arity;
  }
  return out;
}

std::map<std::string, size_t> pageBindings() {
  std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/frontend/src/backend/app.ts");
  std::map<std::string, size_t> out;
  // export function Name(a: string, b: number): Promise<...> { return call("Name", a, b); }
  static const std::regex line(R"(^export function (\w+)\(([^)]*)\):.*call\("(\w+)\"(.*)\);)");
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    // Only a binding written wholly on one line matches; anything else is passed over and so
    // counts as having no binding.
    if (!std::regex_search(text, m, line)) continue;
    EXPECT_EQ(m[1].str(), m[3].str()) << "binding calls another method: " << text;
    const std::string params = m[2].str();
    // Parameters are counted by commas: "a: string, b: number" has one, so two. A parameter type
    // containing a comma would be counted as an extra parameter.
    size_t arity = params.find_first_not_of(' ') == std::string::npos
                       ? 0
                       : static_cast<size_t>(std::count(params.begin(), params.end(), ',')) + 1;
    const std::string passed = m[4].str();
    // This text starts right after the method name, so each argument brings its own comma: ", a,
    // b" gives two.
    EXPECT_EQ(static_cast<size_t>(std::count(passed.begin(), passed.end(), ',')), arity)
        << "binding passes a different number of arguments: " << text;
    out[m[1].str()] = arity;
  }
  return out;
}

TEST(BindingsSync, BackendPageAndIndexAgree) {
  const auto index = publishedIndex();
  // Change this number together with the index file; it also catches a missing file or a repeated
  // name.
  ASSERT_EQ(index.size(), 98u);
  auto app = NewApp();
  bridge::Registry registry;
  app->bindMethods(registry);
  const auto backend = registry.signatures();
  const auto page = pageBindings();
  ASSERT_FALSE(page.empty());

  // Stops at an unknown name because at() would throw on it. An index entry that is neither bound
  // nor on the page passes unnoticed, since both loops only look names up in the index.
  for (const auto& [name, arity] : backend) {
    ASSERT_TRUE(index.contains(name)) << name << " is bound but not a published method";
    EXPECT_EQ(arity, index.at(name)) << name;
    EXPECT_TRUE(page.contains(name)) << name << " is bound but the page has no binding for it";
  }
  for (const auto& [name, arity] : page) {
    ASSERT_TRUE(index.contains(name)) << name << " has a page binding but is not a published method";
    EXPECT_EQ(arity, index.at(name)) << name << ": page binding has the wrong number of arguments";
  }
}

}  // namespace
}  // namespace quillet
