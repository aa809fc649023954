// Build step: writes the rulebook's shell file (system_paths.sh) to the path given, only when
// its text changed, so an unchanged rulebook does not re-embed the guardrail tree.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "rulebook/ShellRules.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  const std::string text = quillet::rulebook::systemPathsScript();
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream old;
  if (in) old << in.rdbuf();
  if (in && old.str() == text) return 0;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
