// Who may talk to the browser shell. It listens on 127.0.0.1 only, but any web page the user
// visits could still aim requests at that port (cross-site requests, DNS rebinding), so every
// request must prove it came from our own page: the per-run token (in the URL, or in the cookie
// set by the first tokened load), a Host that names our loopback address and port, and no
// foreign Origin. The bridge itself always wants the token in its URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::web {

struct RequestFacts {
  std::string_view target;               // "/path?query"
  std::string_view host;                 // Host header
  std::optional<std::string_view> origin;  // Origin header, when sent
  std::string_view cookie;               // Cookie header ("" when absent)
  bool websocketUpgrade = false;
};

enum class Verdict {
  Refuse,
  Allow,
  AllowAndSetCookie,  // tokened page load: remember the token for the page's own assets
};

inline constexpr std::string_view kTokenCookie = "quillet_token";
inline constexpr std::string_view kBridgePath = "/bridge";

Verdict checkRequest(const RequestFacts& facts, std::string_view token, uint16_t port);

// "/a/b?x=1" → "/a/b"
std::string_view targetPath(std::string_view target);
// The value of `name` in the target's query, undecoded, or nothing.
std::optional<std::string_view> queryParam(std::string_view target, std::string_view name);
// The value of cookie `name` in a Cookie header, or nothing.
std::optional<std::string_view> cookieValue(std::string_view header, std::string_view name);

}  // namespace quillet::web
