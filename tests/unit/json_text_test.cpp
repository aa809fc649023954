/*
 * Checks the project's JSON string writer and its UTF-8 repair against fixed cases, with
 * nlohmann::json as the reference for the escaped text. Two small helpers turn the same input into
 * text, one through the project's writer and one through the library, and the results must match
 * byte for byte. A seeded random run then ties the functions together: the escaped text must parse
 * back to exactly what the unescaped repair gives, and the validity check must agree with whether
 * that repair changed anything.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "core/JsonText.h"

namespace quillet {
namespace {

std::string written(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

// Compact output with ASCII-only escaping off, so "é" stays as its two UTF-8 bytes. The replace
// handler writes U+FFFD for bad bytes, where the default one would throw.
std::string libraryText(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonText, WritesStringsAsTheLibraryDoes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1b\x1f\x7f", 5), "\"\\u0000\\u0001\\u001b\\u001f\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"ok \xff\xfe end", "\"ok \xEF\xBF\xBD\xEF\xBF\xBD end\""},
      {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\""},                       // a sequence the read split
      {"\xF0\x9F\x98 x", "\"\xEF\xBF\xBD x\""},                      // cut short in the middle
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // overlong "/"
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // past U+10FFFF
      {"\x1b[31mred\x1b[0m\r\n", "\"\\u001b[31mred\\u001b[0m\\r\\n\""},
  };
  for (const auto& c : cases) {
    // The failing input is printed with everything beyond ASCII escaped, so raw controls and
    // broken bytes stay readable in the log.
    EXPECT_EQ(written(c.in), c.out) << "input: " << nlohmann::json(c.in).dump(-1, ' ', true,
                                                                             nlohmann::json::error_handler_t::replace);
  }
}

// The browser shell sends terminal output as bytes: valid UTF-8, controls kept as they are.
TEST(JsonText, ValidUtf8KeepsControlsAndReplacesWhatIsNotUtf8) {
  std::string out = "kept|";
  // The explicit lengths carry the text past its embedded NUL, where a plain literal would end: 18
  // bytes in and, with each bad sequence grown to three bytes, 26 out.
  appendValidUtf8(out, std::string("\x1b[1m\"\\\0 caf\xC3\xA9 \xFF \xE2\x82", 18));
  EXPECT_EQ(out, std::string("kept|\x1b[1m\"\\\0 caf\xC3\xA9 \xEF\xBF\xBD \xEF\xBF\xBD", 26));
}

// Terminal output is mostly text with escape sequences, sometimes cut mid-character or binary.
TEST(JsonText, RandomBytesGiveTheLibrarysTextAndParseBack) {
  std::mt19937 rng(7);
  const std::string pieces[] = {"a", "Z", " ", "\"", "\\", "\n", "\x1b", "\x7f", "\xC3\xA9", "\xE2\x82\xAC",
                                "\xF0\x9F\x98\x80", "\xC3", "\xE2\x82", "\xF0\x9F", "\x80", "\xBF", "\xFF", "\xC0",
                                "\xED\xA0\x80", "\xF4\x90\x80\x80"};
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Lengths run from 0 to 39. As 40 and 3 share no factor, each length meets both raw bytes and
    // whole pieces.
    const int length = round % 40;
    for (int k = 0; k < length; ++k) {
      if (round % 3 == 0) text += static_cast<char>(byte(rng));
      else text += pieces[pick(rng)];
    }
    const std::string ours = written(text);
    ASSERT_EQ(ours, libraryText(text)) << "round " << round;
    ASSERT_TRUE(nlohmann::json::accept(ours)) << "round " << round;
    // Without escaping: the very text the JSON string stands for.
    std::string plain;
    appendValidUtf8(plain, text);
    ASSERT_EQ(plain, nlohmann::json::parse(ours).get<std::string>()) << "round " << round;
    ASSERT_EQ(isValidUtf8(text), plain == text) << "round " << round;
  }
}

}  // namespace
}  // namespace quillet
