// The loopback model service (tests/helpers/fake_model_server) for tests that drive the real
// Claude CLI: started on a free 127.0.0.1 port, killed when the test ends.
#pragma once

#include <unistd.h>

#include <stdexcept>
#include <string>

#include "platform/Spawn.h"
#include "platform/Streams.h"

namespace quillet::testing {

class FakeModelServer {
 public:
  explicit FakeModelServer(const std::string& logPath) {
    auto out = platform::makePipe();
    if (!out) throw std::runtime_error(out.error().message);
    platform::SpawnSpec spec;
    spec.argv = {std::string(QUILLET_TEST_HELPERS_DIR) + "/fake_model_server", "--log", logPath};
    auto child = platform::spawnProcess(spec, {-1, out->second.get(), -1, false, -1});
    if (!child) throw std::runtime_error(child.error().message);
    child_ = std::move(*child);
    out->second.reset();
    std::string line;
    char c;
    while (::read(out->first.get(), &c, 1) == 1 && c != '\n') line += c;
    if (!line.starts_with("port ")) throw std::runtime_error("loopback model did not start: " + line);
    url_ = "http://127.0.0.1:" + line.substr(5);
  }
  const std::string& url() const { return url_; }

 private:
  platform::ChildProcess child_;  // killed and reaped on destruction
  std::string url_;
};

// The pinned Claude CLI of tests/peers.
inline std::string peerClaude() {
  return std::string(QUILLET_SOURCE_DIR) + "/tests/peers/node_modules/.bin/claude";
}

}  // namespace quillet::testing
