// The browser shell's guard on every HTTP request and on the bridge's WebSocket upgrade: the
// request target, Host, Origin and Cookie as any web page the user visits could send them to
// the loopback port. The input is the four fields separated by NUL bytes; the first byte says
// whether an Origin is sent and whether the request asks for the upgrade. Beyond no crash:
// nothing is let in without our Host, with a foreign Origin, or without the run's token, and
// the bridge only with the token in its URL.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "shell/web/RequestGuard.h"
#include "FuzzSupport.h"

using namespace quillet;
using quillet::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::string_view kToken = "k3y-0f-th1s-run";
  constexpr uint16_t kPort = 41234;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> fields = splitString(rest, '\0');
  fields.resize(4);

  web::RequestFacts facts;
  facts.target = fields[0];
  facts.host = fields[1];
  if (data[0] & 1) facts.origin = fields[2];
  facts.cookie = fields[3];
  facts.websocketUpgrade = (data[0] & 2) != 0;
  (void)web::targetPath(facts.target);
  (void)web::cookieValue(facts.cookie, web::kTokenCookie);

  const web::Verdict verdict = web::checkRequest(facts, kToken, kPort);
  if (verdict == web::Verdict::Refuse) return 0;
  require(facts.host == "127.0.0.1:41234", "only requests for our own address get in");
  require(!facts.origin || *facts.origin == "http://127.0.0.1:41234", "no foreign origin gets in");
  const auto urlToken = web::queryParam(facts.target, "token");
  const bool tokenInUrl = urlToken && *urlToken == kToken;
  if (facts.websocketUpgrade) {
    require(tokenInUrl && web::targetPath(facts.target) == web::kBridgePath, "the bridge wants the token in its URL");
  } else {
    const auto cookieToken = web::cookieValue(facts.cookie, web::kTokenCookie);
    require(tokenInUrl || (!urlToken && cookieToken && *cookieToken == kToken), "a page load carries the token");
  }
  return 0;
}
