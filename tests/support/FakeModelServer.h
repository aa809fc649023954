// The loopback model service (tests/helpers/fake_model_server) for tests that drive the real
// Claude CLI: started on a free 127.0.0.1 port, killed when the test ends.
#pragma once

#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Spawn.h"
#include "platform/Streams.h"

namespace quillet::testing {

class FakeModelServer {
 public:
  explicit FakeModelServer(std::string logPath) : logPath_(std::move(logPath)) {
    auto out = platform::makePipe();
    if (!out) throw std::runtime_error(out.error().message);
    platform::SpawnSpec spec;
    spec.argv = {std::string(QUILLET_TEST_HELPERS_DIR) + "/fake_model_server", "--log", logPath_};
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

  // Every text of the users' turns so far, in order of arrival.
  std::vector<std::string> userTexts() const {
    std::vector<std::string> out;
    forEachLogged("  user ", [&](const nlohmann::json& text) {
      if (text.is_string()) out.push_back(text.get<std::string>());
    });
    return out;
  }
  // The users' texts each request carried from before its own turn, across all requests.
  std::vector<std::string> earlierUserTexts() const {
    std::vector<std::string> out;
    forEachLogged("  earlier ", [&](const nlohmann::json& texts) {
      for (const auto& t : texts) {
        if (t.is_string()) out.push_back(t.get<std::string>());
      }
    });
    return out;
  }

 private:
  template <typename Visit>
  void forEachLogged(const std::string& prefix, Visit visit) const {
    std::ifstream in(logPath_);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(prefix)) visit(nlohmann::json::parse(line.substr(prefix.size()), nullptr, false));
    }
  }

  std::string logPath_;
  platform::ChildProcess child_;  // killed and reaped on destruction
  std::string url_;
};

// The pinned Claude CLI of tests/peers.
inline std::string peerClaude() {
  return std::string(QUILLET_SOURCE_DIR) + "/tests/peers/node_modules/.bin/claude";
}

}  // namespace quillet::testing
