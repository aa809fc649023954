// The page-range grammar of --pages: pages counted from 1, separated by commas, each one page
// ("7"), a span ("1-5"), a span to the last page ("4-") or from the first ("-3"). Pages come
// out in the order written.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Cli.h"

namespace pdfkit {

// The page numbers `range` names in a document of `pageCount` pages. Error:
// `invalid page range "<range>": <reason>`.
Result<std::vector<int>> parsePageRange(const std::string& range, int pageCount);

// The same, with an empty range meaning every page.
Result<std::vector<int>> selectPages(const std::string& range, int pageCount);

// Consecutive runs of the pages, as first-last pairs: {1,2,3,7} -> {1-3, 7-7}.
std::vector<std::pair<int, int>> pageSpans(const std::vector<int>& pages);

}  // namespace pdfkit
