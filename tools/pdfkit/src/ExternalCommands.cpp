// The commands that hand the work to an optional program: ocr, images, flatten, tables, and
// the report of which of those programs are there.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <iostream>

#include "Commands.h"
#include "Document.h"
#include "PageRange.h"
#include "PendingOutput.h"
#include "PythonScripts.h"
#include "Tools.h"
#include "platform/CommandLookup.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"

namespace pdfkit {
namespace {

namespace fs = std::filesystem;
using quillet::platform::lookupCommand;

// Runs a program that writes one PDF, into a temporary file renamed over `output` on success.
int convertPdf(const std::string& output, const std::string& failure,
               const std::function<std::vector<std::string>(const std::string&)>& argvFor, bool passThrough) {
  // The program is given the temporary path, never `output` itself. A failed run returns before
  // commit, so an incomplete result is not put in place; the status is 0 or the one from fatal.
  auto out = PendingOutput::create(output);
  if (!out) return fatal(failure + out.error().message);
  auto ran = runTool(argvFor(out->path()), passThrough);
  if (!ran) return fatal(failure + ran.error().message);
  if (auto committed = out->commit(); !committed) return fatal(failure + committed.error().message);
  return 0;
}

// Returns -1 and fills `error` when the file cannot be opened. Warnings are suppressed in this
// pass, whatever --verbose says.
int pageCountOf(const std::string& input, std::string& error) {
  auto pdf = openPdf(input, false);
  if (!pdf) {
    error = pdf.error().message;
    return -1;
  }
  return static_cast<int>(pagesOf(**pdf).size());
}

// Puts pip's or uv's pdfplumber into the managed environment when no interpreter imports it.
Status ensurePdfplumber() {
  // The quickest way out comes first: nothing is looked up or installed when the module already
  // imports.
  if (pythonModuleImports("pdfplumber")) return quillet::ok();
  const char* homeEnv = std::getenv("HOME");
  std::string home = homeEnv ? homeEnv : "";
  std::string uv = lookupCommand("uv");
  for (std::string candidate : {std::string("/usr/local/bin/uv"), home + "/.local/bin/uv", home + "/.cargo/bin/uv"}) {
    // These places are tried only while uv is still empty, so a uv found by lookupCommand wins,
    // and after it the first match in the list.
    if (uv.empty() && quillet::platform::isExecutableFile(candidate)) uv = candidate;
  }
  std::string managed = managedPython();
  if (uv.empty()) {
    // Without uv, pip in the managed environment does the same job.
    if (!quillet::platform::isExecutableFile(managed)) {
      return fail("uv not found; install it with: pipx install uv");
    }
    auto pip = runTool({managed, "-m", "pip", "install", "--quiet", "pdfplumber"}, true);
    if (!pip) return fail("failed to install pdfplumber", pip.error());
    return quillet::ok();
  }
  // The environment has to exist before the install below, which names its interpreter with
  // --python; an existing one is reused.
  if (!quillet::platform::isExecutableFile(managed)) {
    auto venv = runTool({uv, "venv", home + "/quillet/venv"}, true);
    if (!venv) return fail("failed to create venv", venv.error());
  }
  auto installed = runTool({uv, "pip", "install", "--python", managed, "pdfplumber"}, true);
  if (!installed) return fail("failed to install pdfplumber", installed.error());
  return quillet::ok();
}

}  // namespace

// Fills in the language and output name, then has convertPdf run ocrmypdf. The program is looked
// up before anything else is prepared, so a missing one is reported first.
int runOcr(const Args& args) {
  if (args.positional.empty()) return fatal(args.usage);
  std::string ocrmypdf = lookupCommand("ocrmypdf");
  if (ocrmypdf.empty()) return missingTool(externalTool("ocrmypdf"), "ocrmypdf");
  const std::string& input = args.positional[0];
  std::string language = args.value("language");
  if (language.empty()) language = "eng";
  std::string output = args.output.empty() ? defaultOutputName(input, "_ocr") : args.output;
  int status = convertPdf(
      output, "OCR failed: ",
      [&](const std::string& tmp) {
        // --skip-text leaves pages that already hold text without OCR, so a file with both scanned
        // and digital pages is accepted. The language is joined to its flag in one argument, so a
        // value starting with "-" is not read as another option.
        std::vector<std::string> argv = {ocrmypdf, "--skip-text", "--language=" + language};
        if (!args.verbose) argv.push_back("--quiet");
        argv.push_back(argPath(input));
        argv.push_back(tmp);
        return argv;
      },
      true);
  if (status != 0) return status;
  std::cout << "✓ OCR complete → " << output << "\n";
  return 0;
}

// Works like runOcr, with pdftk merging the form fields into the page content. The argument order
// is pdftk's own: input, the word "output", the target, then the operation.
int runFlatten(const Args& args) {
  if (args.positional.empty()) return fatal(args.usage);
  std::string pdftk = lookupCommand("pdftk");
  if (pdftk.empty()) return missingTool(externalTool("pdftk"), "pdftk");
  const std::string& input = args.positional[0];
  std::string output = args.output.empty() ? defaultOutputName(input, "_flat") : args.output;
  int status = convertPdf(
      output, "Flatten failed: ",
      [&](const std::string& tmp) { return std::vector<std::string>{pdftk, argPath(input), "output", tmp, "flatten"}; },
      false);
  if (status != 0) return status;
  std::cout << "✓ Flattened form fields → " << output << "\n";
  return 0;
}

// Checks the format, resolution and pages before it creates any folder, then draws into a working
// folder and moves the finished pictures out.
int runImages(const Args& args) {
  if (args.positional.empty()) return fatal(args.usage);
  std::string pdftoppm = lookupCommand("pdftoppm");
  if (pdftoppm.empty()) return missingTool(externalTool("pdftoppm"), "pdftoppm (poppler)");
  const std::string& input = args.positional[0];
  std::string format = args.value("format");
  if (format.empty()) format = "png";
  // "PNG" and "Jpg" are accepted too. The lambda takes unsigned char because tolower is undefined
  // for negative values.
  std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return std::tolower(c); });
  if (format != "png" && format != "jpg" && format != "jpeg") {
    return fatal("Format must be png or jpg (got: " + args.value("format") + ")");
  }
  std::string dpi = args.value("dpi");
  if (dpi.empty()) dpi = "300";
  int dpiValue = 0;
  auto [end, ec] = std::from_chars(dpi.data(), dpi.data() + dpi.size(), dpiValue);
  // The whole text must be a number: for "300dpi" parsing stops at the d, so `end` is not the end
  // of the text. A value too large for int sets ec.
  if (ec != std::errc() || end != dpi.data() + dpi.size() || dpiValue < 1 || dpiValue > 2400) {
    return fatal("DPI must be a whole number from 1 to 2400 (got: " + dpi + ")");
  }
  std::vector<std::pair<int, int>> spans;
  // The page count is needed only to check a range, so the PDF is not opened here when no range
  // was given.
  if (std::string range = args.value("pages"); !range.empty()) {
    std::string error;
    int count = pageCountOf(input, error);
    if (count < 0) return fatal("Image conversion failed: " + error);
    auto pages = parsePageRange(range, count);
    if (!pages) return fatal(pages.error().message);
    spans = pageSpans(*pages);
  }
  std::string dir = args.output.empty() ? baseStem(input) + "_images" : args.output;
  if (auto made = quillet::platform::makeDirectories(dir); !made) {
    return fatal("Cannot create output directory: " + made.error().message);
  }
  // The pages are drawn in a private folder inside the output folder and moved out, so the count
  // is of the files this run made, whatever the folder held before.
  std::error_code ec2;
  std::string work = dir + "/.pdfkit-images-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so from here on `work` holds the real name; the folder
  // is accessible to its owner only.
  if (!::mkdtemp(work.data())) {
    return fatal("Cannot create output directory: " + quillet::platform::errnoText(errno));
  }
  // Removes the working folder on every way out of the function, including the early error returns
  // below. Errors while removing are ignored because the result is already settled.
  struct RemoveWork {
    std::string path;
    ~RemoveWork() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removeWork{work};
  // The pair (0, 0) stands for the whole document: page numbers start at 1, so `first` > 0 fails
  // below and no -f or -l is passed.
  if (spans.empty()) spans.emplace_back(0, 0);
  for (auto [first, last] : spans) {
    std::vector<std::string> argv = {pdftoppm, "-r", dpi, format == "png" ? "-png" : "-jpeg"};
    // Each span costs one run of pdftoppm: (3, 5) becomes "-f 3 -l 5" and draws pages 3, 4 and 5.
    if (first > 0) argv.insert(argv.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
    argv.push_back(argPath(input));
    // This is a prefix: pdftoppm adds the page number and the extension itself, so the runs for
    // different spans do not overwrite each other's files.
    argv.push_back(work + "/page");
    auto ran = runTool(argv, false);
    if (!ran) return fatal("Image conversion failed: " + ran.error().message);
  }
  int count = 0;
  for (const auto& entry : fs::directory_iterator(work, ec2)) {
    if (!entry.is_regular_file()) continue;
    // The working folder lies inside `dir`, so this is a move within one file system, which rename
    // needs. A file of the same name from an earlier run is replaced.
    fs::rename(entry.path(), fs::path(dir) / entry.path().filename(), ec2);
    if (ec2) return fatal("Image conversion failed: " + ec2.message());
    ++count;
  }
  std::string shown = format;
  std::transform(shown.begin(), shown.end(), shown.begin(), [](unsigned char c) { return std::toupper(c); });
  std::cout << "✓ Converted " << count << " pages to " << shown << " → " << dir << "/\n";
  return 0;
}

// Settles the pages, makes sure pdfplumber is there, then runs the helper script with the input,
// the output folder and the page numbers as its arguments.
int runTables(const Args& args) {
  if (args.positional.empty()) return fatal(args.usage);
  const std::string& input = args.positional[0];
  std::vector<std::string> pageArgs;
  // The range is checked before pdfplumber is set up, so a mistyped one fails without installing
  // anything.
  if (std::string range = args.value("pages"); !range.empty()) {
    std::string error;
    int count = pageCountOf(input, error);
    if (count < 0) return fatal("Table extraction failed: " + error);
    auto pages = parsePageRange(range, count);
    if (!pages) return fatal(pages.error().message);
    for (int p : *pages) pageArgs.push_back(std::to_string(p));
  }
  if (auto ready = ensurePdfplumber(); !ready) {
    std::cerr << "Cannot set up pdfplumber: " << ready.error().message << "\n";
    return 1;
  }
  // Looked up only after the setup, which may just have created the environment that holds
  // pdfplumber.
  std::string python = pythonInterpreter();
  if (python.empty()) {
    std::cerr << "Cannot set up pdfplumber: python3 not found\n";
    return 1;
  }
  std::string dir = args.output.empty() ? baseStem(input) + "_tables" : args.output;
  // The helper script lives in a private folder, and -P keeps Python from importing anything
  // that happens to sit beside it or in the current folder.
  auto folder = quillet::platform::TempFolder::create("pdfkit-tables-");
  if (!folder) return fatal("Cannot create temp script: " + folder.error().message);
  std::string script = folder->path() + "/tables_extract.py";
  if (auto written = quillet::platform::writeFileAtomic(script, tablesScript(), 0600); !written) {
    return fatal("Cannot write temp script: " + written.error().message);
  }
  std::vector<std::string> argv = {python, "-P", script, input, dir};
  // Page numbers follow the folder as separate arguments: a range resolved to pages 2 and 4 adds
  // "2" and "4". Without --pages nothing is added.
  argv.insert(argv.end(), pageArgs.begin(), pageArgs.end());
  quillet::platform::ProcessRunner runner;
  quillet::platform::ProcessSpec spec;
  spec.argv = argv;
  // Standard output is collected and printed once the script has ended, while its error messages
  // go straight to the user.
  spec.stdoutMode = quillet::platform::OutputMode::Capture;
  spec.stderrMode = quillet::platform::OutputMode::ParentStderr;
  auto ran = runner.run(spec);
  if (!ran) return fatal("Table extraction failed: " + ran.error().message);
  // Printed before the status is checked, so whatever the script reported before failing is still
  // shown.
  std::cout << ran->out;
  if (!ran->succeeded()) return 1;  // the script said why
  return 0;
}

// Reports on every tool without stopping at the first one missing. The status is 0 either way, so
// a script cannot use it to detect a missing tool.
int runCheckDeps() {
  std::string text = "pdfkit dependency check\n=======================\n\nCore (built-in):\n";
  // These commands are listed as ready without a test, because they run no external program that
  // could be missing.
  for (const char* command : {"info", "compress", "merge", "split", "rotate", "encrypt", "decrypt", "text"}) {
    std::string name = command;
    name.resize(10, ' ');
    text += "  ✓ pdfkit " + name + "  ready\n";
  }
  text += "\nOptional (requires external tools):\n";
  bool all = true;
  for (const auto& tool : externalTools()) {
    // An entry with an empty program name stands for the Python module, which is tested by
    // importing it instead of looking up a command.
    bool present = tool.program.empty() ? pythonModuleImports("pdfplumber") : !lookupCommand(tool.program).empty();
    all = all && present;
    std::string name = tool.shownName;
    name.resize(22, ' ');
    if (present) {
      text += "  ✓ " + name + "  ready     (" + tool.neededBy + ")\n";
    } else {
      text += "  ✗ " + name + "  missing   → " + tool.installHint + "\n";
    }
  }
  text += all ? "\nAll dependencies satisfied!\n" : "\nSome optional tools are missing. Install them to unlock all commands.\n";
  std::cout << text;
  return 0;
}

}  // namespace pdfkit
