// A machine of a test's own for code that runs tools: a temporary HOME, and below a temporary
// root a folder for fake tools (`bin_`) and the log the recording fakes append to (`log_`).
// PATH is left to each test: some put only `bin_` on it, some more, some none.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileText.h"
#include "TempHome.h"

namespace quillet::testing {

class FakeMachineTest : public ::testing::Test {
 protected:
  FakeMachineTest() { std::filesystem::create_directories(bin_); }

  // One line per fake tool run, in order: "<tag> <args…>".
  std::vector<std::string> calls() const { return readLines(log_); }

  TempHome home_;
  TempDir root_;
  std::filesystem::path bin_ = root_.path() / "bin";
  std::filesystem::path log_ = root_.path() / "calls.log";
};

}  // namespace quillet::testing
