/*
 * Describes the optional outside programs, picks a Python interpreter and runs commands. A caller
 * can test a module with pythonModuleImports, take the interpreter from pythonInterpreter and pass
 * the finished command to runTool. runTool turns an unsuccessful exit into an error, so a caller
 * that gets a result knows the program succeeded. The functions share only the constant table,
 * built on first use.
 */
#include "Tools.h"

#include <cstdlib>
#include <iostream>

#include "core/Strings.h"
#include "platform/CommandLookup.h"
#include "platform/FileSystem.h"

namespace pdfkit {

using quillet::platform::OutputMode;
using quillet::platform::ProcessResult;
using quillet::platform::ProcessRunner;
using quillet::platform::ProcessSpec;

const std::vector<ExternalTool>& externalTools() {
  static const std::vector<ExternalTool> tools = {
      {"ocrmypdf", "ocrmypdf", "sudo apt-get install ocrmypdf tesseract-ocr-eng", "pdfkit ocr"},
      {"poppler (pdftoppm)", "pdftoppm", "sudo apt-get install poppler-utils", "pdfkit images"},
      {"pdftk", "pdftk", "sudo apt-get install pdftk-java", "pdfkit flatten"},
      {"pdfplumber (Python)", "", "uv pip install --python ~/quillet/venv/bin/python3 pdfplumber", "pdfkit tables"},
  };
  return tools;
}

const ExternalTool& externalTool(const std::string& program) {
  for (const auto& t : externalTools()) {
    if (t.program == program) return t;
  }
  // An unknown name yields the last row, at present pdfplumber, so adding a row at the end changes
  // this fallback.
  return externalTools().back();
}

std::string managedPython() {
  const char* home = std::getenv("HOME");
  // A std::string must not be built from a null pointer, so an unset HOME counts as empty text.
  return std::string(home ? home : "") + "/quillet/venv/bin/python3";
}

std::string pythonInterpreter() {
  std::string managed = managedPython();
  if (quillet::platform::isExecutableFile(managed)) return managed;
  return quillet::platform::lookupCommand("python3");
}

bool pythonModuleImports(const std::string& module) {
  ProcessRunner runner;
  std::vector<std::string> candidates;
  if (std::string managed = managedPython(); quillet::platform::isExecutableFile(managed)) {
    candidates.push_back(managed);
  }
  // Interpreters that can't be found are left out; with no candidate at all the answer is false.
  if (std::string system = quillet::platform::lookupCommand("python3"); !system.empty()) candidates.push_back(system);
  for (const auto& python : candidates) {
    // -P keeps the current folder off the search path, so a stray pdfplumber.py there is not taken
    // for the module.
    if (quillet::platform::runSucceeds(runner, {python, "-P", "-c", "import " + module})) return true;
  }
  return false;
}

int missingTool(const ExternalTool& tool, const std::string& label) {
  std::cerr << label << " is not installed.\nInstall it with: " << tool.installHint << "\n";
  return 1;
}

Result<ProcessResult> runTool(std::vector<std::string> argv, bool passThrough) {
  ProcessRunner runner;
  ProcessSpec spec;
  spec.argv = std::move(argv);
  // Passed-through output goes to standard error, which leaves standard output to pdfkit's own
  // results.
  spec.stdoutMode = passThrough ? OutputMode::ParentStderr : OutputMode::Capture;
  spec.stderrMode = passThrough ? OutputMode::ParentStderr : OutputMode::Capture;
  auto result = runner.run(spec);
  if (!result) return result;
  if (!result->succeeded()) {
    std::string message = spec.argv[0] + ": " + result->describe();
    // Standard error is quoted first; standard output stands in only when the former is empty.
    std::string_view said = quillet::trimSpace(result->err.empty() ? result->out : result->err);
    if (!said.empty()) {
      // The tool's last lines say why; the rest is progress.
      size_t cut = said.size() > 600 ? said.rfind('\n', said.size() - 600) : std::string_view::npos;
      message += "\n" + std::string(cut == std::string_view::npos ? said : said.substr(cut + 1));
    }
    return fail(message);
  }
  return result;
}

}  // namespace pdfkit
