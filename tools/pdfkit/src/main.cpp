// pdfkit: reads the command word, sorts the arguments by the command's own flags, and runs it.
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Cli.h"
#include "Commands.h"

namespace pdfkit {
namespace {

struct Flag {
  const char* name;   // long name without dashes, the key in Args::values
  const char* alias;  // the other spelling with its dashes ("-p", "--pw"), or nullptr
  bool takesValue;
};

// One row drives everything about a command: parseArgs accepts its flags, the help printers show
// its texts, and main calls run.
struct Command {
  const char* name;
  const char* description;
  const char* usage;
  std::vector<Flag> flags;
  int (*run)(const Args&);
};

// Shared by the commands that take pages, so --pages and -p are spelled alike in each.
const Flag kPages{"pages", "-p", true};

// The table is a constant static, so references to its rows and the flag pointers from findFlag
// stay valid until the program ends.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"info", "Show PDF metadata and page count", "Usage: pdfkit info <input.pdf>", {}, runInfo},
      {"compress", "Reduce PDF file size", "Usage: pdfkit compress <input.pdf> [-o output.pdf]", {}, runCompress},
      {"merge", "Combine multiple PDFs into one",
       "Usage: pdfkit merge <file1.pdf> <file2.pdf> [...] [-o output.pdf]", {}, runMerge},
      {"split", "Extract pages from a PDF", "Usage: pdfkit split <input.pdf> --pages 1-5 [-o output.pdf]",
       {kPages}, runSplit},
      {"rotate", "Rotate pages", "Usage: pdfkit rotate <input.pdf> --angle 90 [--pages 1-3] [-o output.pdf]",
       {{"angle", "-a", true}, kPages}, runRotate},
      {"encrypt", "Add password protection",
       "Usage: pdfkit encrypt <input.pdf> --password <password> [-o output.pdf]", {{"password", "--pw", true}},
       runEncrypt},
      {"decrypt", "Remove password protection",
       "Usage: pdfkit decrypt <input.pdf> --password <password> [-o output.pdf]", {{"password", "--pw", true}},
       runDecrypt},
      {"text", "Extract text content", "Usage: pdfkit text <input.pdf> [--pages 1-5] [--raw] [-o output.txt]",
       {kPages, {"raw", nullptr, false}}, runText},
      {"ocr", "Make scanned PDF searchable (requires ocrmypdf)",
       "Usage: pdfkit ocr <input.pdf> [--language eng] [-o output.pdf]", {{"language", "-l", true}}, runOcr},
      {"tables", "Extract tables to CSV (requires python3 + pdfplumber)",
       "Usage: pdfkit tables <input.pdf> [--pages 1,2,3] [-o outdir]", {kPages}, runTables},
      {"images", "Convert pages to PNG/JPG (requires poppler)",
       "Usage: pdfkit images <input.pdf> [--format png|jpg] [--dpi 300] [--pages 1-5] [-o outdir]",
       {{"format", "-f", true}, {"dpi", nullptr, true}, kPages}, runImages},
      {"flatten", "Flatten form fields (requires pdftk)", "Usage: pdfkit flatten <input.pdf> [-o output.pdf]", {},
       runFlatten},
  };
  return table;
}

void printHelp() {
  std::string text =
      "pdfkit — PDF toolkit for quillet\n"
      "\n"
      "Usage: pdfkit <command> [flags] <input> [output]\n"
      "\n"
      "Commands:\n";
  for (const auto& c : commands()) {
    std::string name = c.name;
    // Pads names to one width so the descriptions line up. resize would also cut a name longer
    // than 10; the longest now is "compress" with 8.
    name.resize(10, ' ');
    text += "  " + name + "  " + c.description + "\n";
  }
  text +=
      "\n"
      "Global flags:\n"
      "  -o, --output <path>  Output file or directory\n"
      "  -v, --verbose        Show detailed progress\n"
      "  --check-deps         Verify required external tools are installed\n"
      "  --version            Print version and exit\n"
      "  -h, --help           Show this help (also after a command: pdfkit split --help)\n"
      "\n"
      "Page ranges (--pages): pages counted from 1, separated by commas, each a page (7),\n"
      "a span (1-5), a span to the last page (4-) or from the first (-3); for example 1-3,7,10-.\n"
      "Pages are taken in the order given.\n"
      "\n"
      "Output names: without -o the result goes beside the input, named after it with the\n"
      "command's suffix (report.pdf -> report_compressed.pdf); an existing file of that name is\n"
      "replaced, and the input is never damaged, even when the output names the input itself.\n"
      "split without --pages writes one file per page into the folder given by -o (default: the\n"
      "current folder), named <input>_<page>.pdf with the page number padded to the width of the\n"
      "last one (report_01.pdf ... report_12.pdf).\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void printCommandHelp(const Command& c) {
  std::string text = std::string(c.description) + "\n\n" + c.usage + "\n\nFlags:\n";
  for (const auto& f : c.flags) {
    std::string spelled = std::string("--") + f.name;
    if (f.alias) spelled += std::string(", ") + f.alias;
    if (f.takesValue) spelled += " <value>";
    text += "  " + spelled + "\n";
  }
  text += "  -o, --output <path>\n  -v, --verbose\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Compares whole words, so "-p" matches but "-p3" does not. The result points into the command's
// own flag list, or is null when nothing matches.
const Flag* findFlag(const Command& c, std::string_view word) {
  for (const auto& f : c.flags) {
    // The alias may be null and must be tested before it is compared as text.
    if (word == std::string("--") + f.name || (f.alias && word == f.alias)) return &f;
  }
  return nullptr;
}

// Flags may stand anywhere; "--name=value" is the same as "--name value". A word starting with
// "-" that is no flag of the command is an error rather than a file name.
Result<Args> parseArgs(const Command& c, std::span<char* const> words) {
  Args args;
  args.command = c.name;
  args.usage = c.usage;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    std::optional<std::string> inlineValue;
    // Only long flags are split, and at the first "=": "--password=a=b" gives the value "a=b".
    // "-p=3" stays whole and ends as an unknown flag.
    if (word.starts_with("--")) {
      if (auto eq = word.find('='); eq != std::string::npos) {
        inlineValue = word.substr(eq + 1);
        word.resize(eq);
      }
    }
    // An inline value wins, even an empty one. Otherwise the next word is taken whatever it looks
    // like, so "--pages -3" reads the range "-3". i is captured by reference, so the loop then
    // steps past that word.
    auto takeValue = [&](const std::string& display) -> Result<std::string> {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= words.size()) return fail(display + " requires a value");
      return std::string(words[++i]);
    };
    if (word == "-o" || word == "--output") {
      auto v = takeValue("--output");
      if (!v) return std::unexpected(v.error());
      args.output = *v;
    } else if ((word == "-v" || word == "--verbose") && !inlineValue) {
      // "--verbose=1" does not get here: with a value attached it drops through to the
      // unknown-flag error, as "--help=1" does.
      args.verbose = true;
    } else if ((word == "-h" || word == "--help") && !inlineValue) {
      args.help = true;
    } else if (const Flag* f = findFlag(c, word)) {
      if (!f->takesValue) {
        if (inlineValue) return fail("--" + std::string(f->name) + " takes no value");
        // The only flag in the table without a value is --raw, so it is set directly; another such
        // flag would need its own case here.
        args.raw = true;
        continue;
      }
      auto v = takeValue(word);
      if (!v) return std::unexpected(v.error());
      // Stored under the long name, so "-p 2" and "--pages 2" fill the same entry and a later one
      // replaces an earlier one.
      args.values[f->name] = *v;
    } else if (word.size() > 1 && word[0] == '-') {
      // A lone "-" is too short for this test and counts as a positional word.
      return fail("unknown flag: " + word);
    } else {
      args.positional.push_back(word);
    }
  }
  return args;
}

}  // namespace

// Does not end the process: it returns 1, which callers pass on as the exit code.
int fatal(std::string_view message) {
  std::cerr << "Error: " << message << "\n";
  return 1;
}

}  // namespace pdfkit

// Handles the words that stand in place of a command, then looks the command up, parses the
// remaining words by its flags and returns what its run function returns as the exit code. Parsing
// comes before anything is run, so a bad flag stops the command before it touches a file.
int main(int argc, char** argv) {
  using namespace pdfkit;
  if (argc < 2) {
    printHelp();
    return 0;
  }
  std::string word = argv[1];
  // Recognised only as the first word; after a command, parseArgs deals with -h and --help.
  if (word == "--help" || word == "-h" || word == "help") {
    printHelp();
    return 0;
  }
  if (word == "--version" || word == "-version" || word == "version") {
    std::cout << "pdfkit " << kVersion << "\n";
    return 0;
  }
  if (word == "--check-deps") return runCheckDeps();
  for (const auto& c : commands()) {
    if (word != c.name) continue;
    // Skips the program name and the command word; the span is empty when nothing follows them.
    auto args = parseArgs(c, std::span<char* const>(argv + 2, argv + argc));
    if (!args) return fatal(args.error().message);
    // Tested after parsing but before the inputs are counted, so "split --help" needs no file,
    // while an unknown flag beside --help is still an error.
    if (args->help) {
      printCommandHelp(c);
      return 0;
    }
    // "<input> [output]": a second word names the output where -o does not (merge takes any
    // number of inputs, and rotate's second word is its angle).
    std::string_view name = c.name;
    if (name != "merge" && name != "rotate" && args->positional.size() > 1) {
      // "compress a.pdf b.pdf" writes to b.pdf. A third word, or a second word together with -o,
      // is refused, and the message names the last word.
      if (args->positional.size() > 2 || !args->output.empty()) {
        return fatal("unexpected argument: " + args->positional.back());
      }
      args->output = args->positional[1];
      // The output name is taken off the list, so the command sees just its input.
      args->positional.resize(1);
    }
    return c.run(*args);
  }
  std::cerr << "Unknown command: " << word << "\nRun 'pdfkit --help' for usage.\n";
  return 1;
}
