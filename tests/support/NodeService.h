// Starts a stand-in HTTPS service written in node (tests/support/*.mjs) that makes a CA for the
// run in `dir` and prints {"port":N,"ca":"…"} once it listens. The process is killed when the
// ChildProcess goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ChildProcess.h"
#include "platform/ProcessEnvironment.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"

namespace quillet::testing {

struct NodeService {
  platform::ChildProcess child;
  std::string baseUrl;  // https://127.0.0.1:<port>
  std::string caFile;
};

inline NodeService startNodeService(const std::string& script, const std::string& dir) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  platform::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  platform::SpawnSpec spec;
  spec.argv = {"node", std::string(QUILLET_SOURCE_DIR) + "/tests/support/" + script, dir};
  spec.env = platform::environmentList();
  platform::ChildStdio stdio;
  stdio.out = writeEnd.get();
  auto child = platform::spawnProcess(spec, stdio);
  if (!child) throw std::runtime_error("cannot start " + script + ": " + child.error().message);
  writeEnd.reset();
  std::string line;
  char c;
  while (::read(readEnd.get(), &c, 1) == 1 && c != '\n') line += c;
  auto info = nlohmann::json::parse(line, nullptr, false);
  if (info.is_discarded()) throw std::runtime_error(script + " did not start: " + line);
  return NodeService{std::move(*child), "https://127.0.0.1:" + std::to_string(info["port"].get<int>()),
                     info["ca"].get<std::string>()};
}

}  // namespace quillet::testing
