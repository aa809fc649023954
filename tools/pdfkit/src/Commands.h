// Every pdfkit command: takes the parsed arguments, prints its own results and errors, and
// returns the exit status.
#pragma once

#include "Cli.h"

namespace pdfkit {

int runInfo(const Args& args);
int runCompress(const Args& args);
int runMerge(const Args& args);
int runSplit(const Args& args);
int runRotate(const Args& args);
int runEncrypt(const Args& args);
int runDecrypt(const Args& args);
int runText(const Args& args);
int runOcr(const Args& args);
int runImages(const Args& args);
int runFlatten(const Args& args);
int runTables(const Args& args);
int runCheckDeps();

}  // namespace pdfkit
