// The page's policy carried inside its document, for the window that hands the document to the
// web view without response headers.
#include <gtest/gtest.h>

#include <string>

#include "assets/ContentSecurityPolicy.h"
#include "assets/EmbeddedTree.h"

namespace quillet::assets {
namespace {

// Everything up to the attribute's value. The tests add the policy and the closing quote and
// bracket themselves.
constexpr std::string_view kElementStart = R"(<meta http-equiv="Content-Security-Policy" content=")";

TEST(PagePolicy, GoesFirstInTheBuiltPagesHeadBeforeAnyScriptOrStyle) {
  const auto* index = findFile(frontendDist(), "index.html");
  ASSERT_NE(index, nullptr);
  const auto page = withPolicyElement(index->bytes, contentSecurityPolicy(""));
  ASSERT_TRUE(page);
  const size_t head = page->find("<head>");
  const size_t element = page->find(kElementStart);
  ASSERT_NE(head, std::string::npos);
  // "<head>" is six characters long, so the element must follow it with nothing in between. A
  // policy in a meta element does not govern content that comes before it.
  EXPECT_EQ(element, head + 6);
  EXPECT_LT(element, page->find("<script"));
  EXPECT_LT(element, page->find("<link"));
  // The rest of the document is untouched.
  const size_t elementEnd = page->find('>', element) + 1;
  // The first '>' after the element's start is its end, because a '>' within the policy is written
  // as &gt;.
  EXPECT_EQ(page->substr(0, element) + page->substr(elementEnd), std::string(index->bytes));
  // Everything the header says, except what only a header can say.
  EXPECT_NE(page->find("script-src 'self'; style-src"), std::string::npos);
  // The closing quote and bracket are part of the search, which proves that form-action is the
  // last directive and no stray separator follows.
  EXPECT_NE(page->find("connect-src 'self'; base-uri 'none'; form-action 'none'\">"), std::string::npos);
  EXPECT_EQ(page->find("frame-ancestors"), std::string::npos);
}

TEST(PagePolicy, FindsTheHeadAndRefusesADocumentWithout) {
  struct Case {
    std::string name, html;
    std::optional<std::string> expected;
  };
  const std::string policy = "script-src 'self'";
  const std::string element = std::string(kElementStart) + policy + "\">";
  // The tag name must match whole and in either case: "<header>" begins with the same five
  // characters but does not count. The element goes right after the tag's '>', behind its
  // attributes, so a tag that never closes offers no place and gives no result.
  const Case cases[] = {
      {"plain head", "<html><head><title>t</title></head></html>",
       "<html><head>" + element + "<title>t</title></head></html>"},
      {"head with attributes, upper case", "<HTML><HEAD lang=\"en\">\n<title>t</title></HEAD>",
       "<HTML><HEAD lang=\"en\">" + element + "\n<title>t</title></HEAD>"},
      {"a header element is not the head", "<body><header>x</header></body>", std::nullopt},
      {"the head after a header", "<header></header><head></head>", "<header></header><head>" + element + "</head>"},
      {"no head", "<p>hello</p>", std::nullopt},
      {"an unfinished head tag", "<html><head", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(withPolicyElement(c.html, policy), c.expected) << c.name;
}

TEST(PagePolicy, LeavesOutHeaderOnlyDirectivesAndEscapesTheAttribute) {
  // Splitting at the semicolons and trimming leaves seven parts. Three are header-only directives,
  // matched in either case, the empty ones vanish, and img-src remains. Its single quotes stay as
  // they are, since the attribute is enclosed in double quotes.
  const auto page = withPolicyElement(
      "<head></head>", " frame-ancestors 'none';report-uri /r ; SANDBOX;  img-src 'self' \"x\" <y> & z ;; ");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, std::string("<head>") + std::string(kElementStart) +
                       "img-src 'self' &quot;x&quot; &lt;y&gt; &amp; z\"></head>");
}

}  // namespace
}  // namespace quillet::assets
