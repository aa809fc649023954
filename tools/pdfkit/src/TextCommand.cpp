// text: the words of a PDF, from the best extractor that gives readable text, in page order.
#include <iostream>

#include <qpdf/Pl_Buffer.hh>

#include "Commands.h"
#include "ContentText.h"
#include "Document.h"
#include "PageRange.h"
#include "PythonScripts.h"
#include "Tools.h"
#include "core/Strings.h"
#include "platform/CommandLookup.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"

namespace pdfkit {
namespace {

using quillet::platform::lookupCommand;

// Copies the page's content bytes by length, so zero bytes inside them survive.
std::string pageContent(QPDFPageObjectHelper& page) {
  Pl_Buffer buffer("page content");
  page.pipeContents(&buffer);
  auto bytes = buffer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
}

// Runs pdftotext once per span and joins the outputs in span order. If one run fails, the text
// gathered so far is dropped and the error returned.
Result<std::string> fromPdftotext(const std::string& pdftotext, const std::string& input,
                                  const std::vector<std::pair<int, int>>& spans) {
  std::string text;
  for (auto [first, last] : spans) {
    std::vector<std::string> argv = {pdftotext, "-layout"};
    // A span starting at 0 stands for the whole document and gets no page flags.
    if (first > 0) argv.insert(argv.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
    argv.push_back(argPath(input));
    // "-" as output name makes pdftotext write to standard output, where runTool captures it.
    argv.push_back("-");
    auto ran = runTool(argv, false);
    if (!ran) return fail(ran.error().message);
    text += ran->out;
  }
  return text;
}

// The script is written into a temporary folder, so folder has to stay in scope until Python has
// finished.
Result<std::string> fromPdfplumber(const std::string& input, const std::vector<int>& pages, bool allPages) {
  auto folder = quillet::platform::TempFolder::create("pdfkit-text-");
  if (!folder) return std::unexpected(folder.error());
  std::string script = folder->path() + "/page_text.py";
  if (auto written = quillet::platform::writeFileAtomic(script, pageTextScript(), 0600); !written) {
    return std::unexpected(written.error());
  }
  // -P keeps the script's own folder off Python's module search path.
  std::vector<std::string> argv = {pythonInterpreter(), "-P", script, input};
  // Without page numbers the script reads the whole document, so a long list need not be passed.
  if (!allPages) {
    for (int p : pages) argv.push_back(std::to_string(p));
  }
  auto ran = runTool(argv, false);
  if (!ran) return fail(ran.error().message);
  return ran->out;
}

// Whole thousands are cut, not rounded: 999 stays "999" and 12850 becomes "12k".
std::string countText(size_t n) { return n >= 1000 ? std::to_string(n / 1000) + "k" : std::to_string(n); }

// Without an output path the text itself goes to standard output; otherwise it goes to the file
// and only the label and path are printed. A newline is added to the text either way.
int emit(const Args& args, const std::string& text, const char* doneLabel) {
  if (args.output.empty()) {
    std::cout << text << "\n";
    return 0;
  }
  if (auto written = quillet::platform::writeFileAtomic(args.output, text + "\n", 0644); !written) {
    return fatal("Cannot write " + args.output + ": " + written.error().message);
  }
  std::cout << doneLabel << args.output << "\n";
  return 0;
}

}  // namespace

// Tries up to three extractors in turn: pdftotext, the content-stream reader, then pdfplumber. The
// first whose text isGarbage does not reject sets text and method, and a non-empty method skips
// the rest. An extractor that fails is mentioned only with --verbose, and --raw bypasses all
// three. An unreadable file or a bad range ends in an error before any extractor runs, while
// finding no text is a warning with exit code 0.
int runText(const Args& args) {
  if (args.positional.empty()) return fatal(args.usage);
  const std::string& input = args.positional[0];
  auto pdf = openPdf(input, args.verbose);
  if (!pdf) return fatal("Cannot read " + input + ": " + pdf.error().message);
  std::vector<QPDFPageObjectHelper> all;
  std::vector<int> pages;
  std::string range = args.value("pages");
  {
    Status counted = guarded([&]() -> Status {
      // The pages are collected before the range is read, because an open span such as "4-" needs
      // the page count.
      all = pagesOf(**pdf);
      return quillet::ok();
    });
    if (!counted) return fatal("Cannot read " + input + ": " + counted.error().message);
    auto chosen = selectPages(range, static_cast<int>(all.size()));
    if (!chosen) return fatal(chosen.error().message);
    pages = std::move(*chosen);
  }
  // The chosen pages' content streams, in page order (page 10 after page 2).
  auto contents = [&]() -> Result<std::vector<std::string>> {
    std::vector<std::string> streams;
    Status read = guarded([&]() -> Status {
      // selectPages keeps p between 1 and all.size(), so page 10 reads all[9] and the index stays
      // in bounds.
      for (int p : pages) streams.push_back(pageContent(all[static_cast<size_t>(p - 1)]));
      return quillet::ok();
    });
    if (!read) return std::unexpected(read.error());
    return streams;
  };

  if (args.raw) {
    auto streams = contents();
    if (!streams) return fatal("Raw extraction failed: " + streams.error().message);
    std::string text;
    for (const auto& s : *streams) text += s + "\n";
    // Each stream adds a newline, so text is rarely empty even when the streams are; trimming
    // makes blank content count as none.
    if (quillet::trimSpace(text).empty()) {
      std::cerr << "Warning: No content streams found.\n";
      return 0;
    }
    return emit(args, text, "✓ Raw content extracted → ");
  }

  std::string text, method;
  std::string pdftotext = lookupCommand("pdftotext");
  if (!pdftotext.empty()) {
    if (args.verbose) std::cerr << "Using pdftotext (poppler) for extraction...\n";
    // "1-3,7" becomes the spans 1-3 and 7-7, which takes two pdftotext runs instead of four.
    std::vector<std::pair<int, int>> spans = range.empty() ? std::vector<std::pair<int, int>>{{0, 0}} : pageSpans(pages);
    auto got = fromPdftotext(pdftotext, input, spans);
    if (!got) {
      if (args.verbose) std::cerr << "pdftotext failed: " << got.error().message << ", trying fallback...\n";
    } else if (!isGarbage(*got)) {
      text = *got;
      method = "pdftotext";
    }
  }
  if (method.empty()) {
    if (args.verbose) std::cerr << "Using built-in extractor (qpdf)...\n";
    auto streams = contents();
    if (!streams) {
      if (args.verbose) std::cerr << "qpdf failed: " << streams.error().message << ", trying fallback...\n";
    } else {
      std::string got;
      for (const auto& s : *streams) {
        std::string pageText = textFromContent(s);
        // Pages without text are skipped before the separator is added, so "A", "", "B" joins to
        // "A\nB" with no blank line.
        if (pageText.empty()) continue;
        if (!got.empty()) got += "\n";
        got += pageText;
      }
      if (!isGarbage(got)) {
        text = got;
        method = "built-in extractor (qpdf)";
      }
    }
  }
  // The import check starts a Python process, so it comes second and is skipped once text has been
  // found.
  if (method.empty() && pythonModuleImports("pdfplumber")) {
    if (args.verbose) std::cerr << "Using pdfplumber (Python) for extraction...\n";
    auto got = fromPdfplumber(input, pages, range.empty());
    if (!got) {
      if (args.verbose) std::cerr << "pdfplumber failed: " << got.error().message << "\n";
    } else if (!isGarbage(*got)) {
      text = *got;
      method = "pdfplumber";
    }
  }
  if (method.empty()) {
    std::cerr << "Warning: No text content extracted. The PDF may contain scanned images — try 'pdfkit ocr' first.\n";
    if (pdftotext.empty()) {
      // The hint is looked up under pdftoppm because the table lists poppler by that program;
      // pdftotext comes in the same package.
      std::cerr << "Tip: Install poppler for better text extraction: " << externalTool("pdftoppm").installHint << "\n";
    }
    return 0;
  }
  // Progress goes to standard error, so standard output can be piped as plain text. The count is
  // in code points, not bytes.
  if (args.verbose) std::cerr << "Extracted " << countText(codePointCount(text)) << " characters via " << method << "\n";
  return emit(args, text, "✓ Text extracted → ");
}

}  // namespace pdfkit
