// Proportional set size of a process and all its descendants (the web view's helper
// processes, sandboxed or not), read from /proc.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ProcessTable.h"

namespace quillet::bench {

struct ProcessMemory {
  double pssMb = 0;
  int processes = 0;
  std::string split;  // "<name> <MB>, ..." per process, largest first
};

inline ProcessMemory treeMemory(pid_t root) {
  auto tree = platform::descendantsOf(root);
  tree.push_back(root);
  ProcessMemory total;
  std::vector<std::pair<double, std::string>> each;
  for (const pid_t pid : tree) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      if (line.rfind("Pss:", 0) == 0) {
        long kb = 0;
        std::istringstream(line.substr(4)) >> kb;
        total.pssMb += static_cast<double>(kb) / 1024.0;
        ++total.processes;
        each.emplace_back(static_cast<double>(kb) / 1024.0, name);
        break;
      }
    }
  }
  std::sort(each.begin(), each.end(), std::greater<>());
  for (const auto& [mb, name] : each) {
    char part[96];
    std::snprintf(part, sizeof part, "%s%s %.1f", total.split.empty() ? "" : ", ", name.c_str(), mb);
    total.split += part;
  }
  return total;
}

}  // namespace quillet::bench
