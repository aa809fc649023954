// The Python helpers pdfkit runs with pdfplumber, each written to a private temporary folder first.
#pragma once

#include <string_view>

namespace pdfkit {

// Pulls the tables of a PDF into numbered CSV files.
std::string_view tablesScript();

// Prints the text of the given pages (all when none), one page after another.
std::string_view pageTextScript();

}  // namespace pdfkit
