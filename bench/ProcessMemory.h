// Proportional set size of a process and all its descendants (the web view's helper
// processes, sandboxed or not), read from /proc.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/ProcessTable.h"

namespace quillet::bench {

struct ProcessMemory {
  double pssMb = 0;
  int processes = 0;
};

inline ProcessMemory treeMemory(pid_t root) {
  auto tree = platform::descendantsOf(root);
  tree.push_back(root);
  ProcessMemory total;
  for (const pid_t pid : tree) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      if (line.rfind("Pss:", 0) == 0) {
        long kb = 0;
        std::istringstream(line.substr(4)) >> kb;
        total.pssMb += static_cast<double>(kb) / 1024.0;
        ++total.processes;
        break;
      }
    }
  }
  return total;
}

}  // namespace quillet::bench
