/*
 * Turns page-range text into a list of page numbers, and folds such a list back into first-last
 * runs. selectPages answers an empty range itself and hands other text to parsePageRange, which
 * reads each side of a dash through pageNumber and gives up at the first bad part. The numbers
 * that come out lie between 1 and pageCount, so a caller may index with p - 1. Repeated pages stay
 * repeated.
 */
#include "PageRange.h"

#include <charconv>

#include "core/Strings.h"

namespace pdfkit {
namespace {

// A page number of the range text; 0 when the text is not a whole positive number.
int pageNumber(std::string_view text) {
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it can't use without reporting an error, so the end
  // check is what refuses "3x". In "1--3" the right side is "-3", which parses but fails n < 1.
  if (ec != std::errc() || end != text.data() + text.size() || n < 1) return 0;
  return n;
}

}  // namespace

Result<std::vector<int>> parsePageRange(const std::string& range, int pageCount) {
  auto bad = [&](const std::string& why) { return fail("invalid page range \"" + range + "\": " + why); };
  std::vector<int> pages;
  for (auto rawItem : quillet::splitString(range, ',')) {
    std::string_view item = quillet::trimSpace(rawItem);
    if (item.empty()) return bad("empty part");
    int first = 0, last = 0;
    if (auto dash = item.find('-'); dash == std::string_view::npos) {
      first = last = pageNumber(item);
    } else {
      std::string_view a = quillet::trimSpace(item.substr(0, dash));
      std::string_view b = quillet::trimSpace(item.substr(dash + 1));
      if (a.empty() && b.empty()) return bad("\"-\" needs a page on at least one side");
      first = a.empty() ? 1 : pageNumber(a);
      last = b.empty() ? pageCount : pageNumber(b);
    }
    if (first == 0 || last == 0) return bad("\"" + std::string(item) + "\" is not a page or a span of pages");
    if (first > last) return bad("\"" + std::string(item) + "\" runs backwards");
    // Checked before the loop, so a huge last page never fills the vector.
    if (last > pageCount) {
      return bad("page " + std::to_string(last) + " is past the last page (" + std::to_string(pageCount) + ")");
    }
    for (int p = first; p <= last; ++p) pages.push_back(p);
  }
  if (pages.empty()) return bad("no pages");
  return pages;
}

Result<std::vector<int>> selectPages(const std::string& range, int pageCount) {
  if (!range.empty()) return parsePageRange(range, pageCount);
  std::vector<int> all;
  for (int p = 1; p <= pageCount; ++p) all.push_back(p);
  return all;
}

std::vector<std::pair<int, int>> pageSpans(const std::vector<int>& pages) {
  std::vector<std::pair<int, int>> spans;
  for (int p : pages) {
    // Only the next higher page extends a run: {3,2,2} gives 3-3, 2-2, 2-2.
    if (!spans.empty() && spans.back().second + 1 == p) {
      spans.back().second = p;
    } else {
      spans.emplace_back(p, p);
    }
  }
  return spans;
}

}  // namespace pdfkit
