/*
 * Holds two Python programs as string literals, so the returned views stay valid for the whole
 * run. Both take the PDF path first and page numbers, counted from 1, at the end. An empty list
 * means the whole document, and numbers outside it are skipped.
 */
#include "PythonScripts.h"

namespace pdfkit {

// The table count runs on across pages, so file numbers don't tell the page. The script exits with
// 1 when the module is missing, arguments are missing or no table is found.
std::string_view tablesScript() {
  return R"PY(import csv
import os
import sys

try:
    import pdfplumber
except ImportError:
    print("Error: pdfplumber is not installed.", file=sys.stderr)
    print("Install it with: uv pip install --python ~/quillet/venv/bin/python3 pdfplumber", file=sys.stderr)
    sys.exit(1)

if len(sys.argv) < 3:
    print("Usage: tables_extract.py <input.pdf> <output_dir> [page_numbers...]", file=sys.stderr)
    sys.exit(1)

source, out_dir = sys.argv[1], sys.argv[2]
wanted = [int(n) for n in sys.argv[3:]]
os.makedirs(out_dir, exist_ok=True)
count = 0
with pdfplumber.open(source) as pdf:
    numbers = wanted or range(1, len(pdf.pages) + 1)
    for number in numbers:
        if number < 1 or number > len(pdf.pages):
            continue
        for table in pdf.pages[number - 1].extract_tables():
            count += 1
            path = os.path.join(out_dir, "table_%d.csv" % count)
            with open(path, "w", newline="", encoding="utf-8") as f:
                writer = csv.writer(f)
                for row in table:
                    writer.writerow(["" if cell is None else cell for cell in row])
            print("  Table %d (%d rows) -> %s" % (count, len(table), path))

if count == 0:
    print("No tables found in the PDF.", file=sys.stderr)
    sys.exit(1)
print()
print("\u2713 Extracted %d table(s)" % count)
)PY";
}

// Standard output carries nothing but the page text, because fromPdfplumber captures it as the
// result. Pages without text print nothing.
std::string_view pageTextScript() {
  return R"PY(import sys

import pdfplumber

with pdfplumber.open(sys.argv[1]) as pdf:
    numbers = [int(n) for n in sys.argv[2:]] or range(1, len(pdf.pages) + 1)
    for number in numbers:
        if 1 <= number <= len(pdf.pages):
            text = pdf.pages[number - 1].extract_text()
            if text:
                print(text)
)PY";
}

}  // namespace pdfkit
