// Starts tests/support/fake_account_service.mjs (HTTPS on 127.0.0.1, a CA made for this run)
// and steers it through its /__test/ controls. The process is killed when the object goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "NodeService.h"
#include "TempHome.h"
#include "platform/ChildProcess.h"
#include "platform/HttpClient.h"
#include "platform/ProcessEnvironment.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"

namespace quillet::testing {

class FakeAccountService {
 public:
  FakeAccountService() {
    auto service = startNodeService("fake_account_service.mjs", dir_.str());
    child_ = std::move(service.child);
    baseUrl_ = service.baseUrl;
    caFile_ = service.caFile;
  }

  const std::string& baseUrl() const { return baseUrl_; }
  const std::string& caFile() const { return caFile_; }

  // Queues answers for a path (query ignored), each {"status","body","delayMs","hang"}.
  void script(const std::string& path, const nlohmann::json& answers) {
    control("POST", "/__test/script", nlohmann::json{{"path", path}, {"answers", answers}});
  }
  void nextState(const std::string& state) { control("POST", "/__test/state", {{"state", state}}); }
  void addUser(const std::string& email, const std::string& password, const std::string& name) {
    control("POST", "/__test/user", {{"email", email}, {"password", password}, {"name", name}});
  }
  void reset() { control("POST", "/__test/reset", nlohmann::json::object()); }
  // Every request so far: method, path (with query), headers, raw body, verifierOk for polls.
  nlohmann::json requests() { return nlohmann::json::parse(control("GET", "/__test/requests", nullptr)); }
  // The requests to one path (query ignored).
  nlohmann::json requestsTo(const std::string& path) {
    nlohmann::json out = nlohmann::json::array();
    for (auto& r : requests()) {
      std::string p = r["path"].get<std::string>();
      if (p.substr(0, p.find('?')) == path) out.push_back(r);
    }
    return out;
  }

 private:
  std::string control(const std::string& method, const std::string& path, const nlohmann::json& body) {
    platform::HttpRequest request;
    request.method = method;
    request.url = baseUrl_ + path;
    request.headers = {"Content-Type: application/json"};
    if (!body.is_null()) request.body = body.dump();
    auto response = http_.send(request);
    if (!response || response->status != 200) throw std::runtime_error("fake service control failed: " + path);
    return response->body;
  }

  TempDir dir_;
  platform::ChildProcess child_;
  std::string baseUrl_;
  std::string caFile_;
  platform::HttpClient http_{platform::HttpOptions{dir_.str() + "/ca.pem"}};
};

}  // namespace quillet::testing
