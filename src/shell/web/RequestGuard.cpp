/*
 * Decides whether a request may reach the browser shell, from the facts of the request alone. Host
 * and Origin are checked first, then the token in the URL, and the cookie counts only when the URL
 * has no token. queryParam and cookieValue return views into the strings passed to them, so those
 * must outlive the result.
 */
#include "shell/web/RequestGuard.h"

#include "core/Encoding.h"
#include "core/Strings.h"

namespace quillet::web {

std::string_view targetPath(std::string_view target) {
  auto q = target.find('?');
  return q == std::string_view::npos ? target : target.substr(0, q);
}

std::optional<std::string_view> queryParam(std::string_view target, std::string_view name) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  auto hash = query.find('#');
  if (hash != std::string_view::npos) query = query.substr(0, hash);
  for (auto pair : splitString(query, '&')) {
    auto eq = pair.find('=');
    // substr clamps npos, so a pair without `=` is all key and its value is empty rather than
    // nothing.
    std::string_view key = pair.substr(0, eq);
    if (key == name) return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
  }
  return std::nullopt;
}

std::optional<std::string_view> cookieValue(std::string_view header, std::string_view name) {
  for (auto part : splitString(header, ';')) {
    part = trimSpace(part);
    auto eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    if (part.substr(0, eq) == name) return part.substr(eq + 1);
  }
  return std::nullopt;
}

Verdict checkRequest(const RequestFacts& facts, std::string_view token, uint16_t port) {
  const std::string self = "127.0.0.1:" + std::to_string(port);
  if (facts.host != self) return Verdict::Refuse;
  // A request without an Origin header goes on to the token check; one that has it must match in
  // full, scheme and port included.
  if (facts.origin && *facts.origin != "http://" + self) return Verdict::Refuse;

  const auto urlToken = queryParam(facts.target, "token");
  const bool urlTokenGood = urlToken && constantTimeEquals(*urlToken, token);
  if (facts.websocketUpgrade) {
    return targetPath(facts.target) == kBridgePath && urlTokenGood ? Verdict::Allow : Verdict::Refuse;
  }
  if (urlTokenGood) return Verdict::AllowAndSetCookie;
  if (urlToken) return Verdict::Refuse;  // a wrong token never falls back to the cookie
  const auto cookieToken = cookieValue(facts.cookie, kTokenCookie);
  if (cookieToken && constantTimeEquals(*cookieToken, token)) return Verdict::Allow;
  return Verdict::Refuse;
}

}  // namespace quillet::web
