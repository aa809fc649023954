// The optional programs pdfkit hands work to, and the Python interpreter it runs helper code
// with: where they are, whether they are there, and how to get them on Debian or Ubuntu.
#pragma once

#include <string>
#include <vector>

#include "Cli.h"
#include "platform/ProcessRunner.h"

namespace pdfkit {

struct ExternalTool {
  std::string shownName;  // "poppler (pdftoppm)"
  std::string program;    // looked up on PATH; "" for the Python module
  std::string installHint;
  std::string neededBy;   // "pdfkit images"
};

// The four optional tools, in report order.
const std::vector<ExternalTool>& externalTools();
const ExternalTool& externalTool(const std::string& program);

// The managed interpreter ~/quillet/venv/bin/python3.
std::string managedPython();

// The interpreter for helper code: the managed one when it exists, else python3 from PATH
// ("" when there is none).
std::string pythonInterpreter();

// Whether `import <module>` works in the managed interpreter or, failing that, in python3.
bool pythonModuleImports(const std::string& module);

// Prints "<program> is not installed." and the install hint to standard error; returns 1.
int missingTool(const ExternalTool& tool, const std::string& label);

// Runs a program to the end; its output goes to standard error when `passThrough`, else is
// captured. Error: "<program>: <how it ended>" with its last output lines.
Result<quillet::platform::ProcessResult> runTool(std::vector<std::string> argv, bool passThrough);

}  // namespace pdfkit
