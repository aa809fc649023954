#include "assets/ContentSecurityPolicy.h"

#include <algorithm>
#include <array>

#include "core/Strings.h"

namespace quillet::assets {

namespace {

// The policy without the directives an element in the document cannot carry.
std::string documentPolicy(std::string_view policy) {
  static constexpr std::array<std::string_view, 3> kHeaderOnly = {"frame-ancestors", "report-uri", "sandbox"};
  std::string kept;
  for (std::string_view part : splitString(policy, ';')) {
    const std::string_view directive = trimSpace(part);
    const std::string name = toLower(directive.substr(0, directive.find(' ')));
    if (directive.empty() || std::ranges::find(kHeaderOnly, name) != kHeaderOnly.end()) continue;
    if (!kept.empty()) kept += "; ";
    kept += directive;
  }
  return kept;
}

// Text safe inside a double-quoted attribute.
std::string attributeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Just past the head element's start tag: `<head>` or `<head ...>`, in any case.
std::optional<size_t> afterHeadTag(std::string_view html) {
  const std::string lower = toLower(html);
  for (size_t at = lower.find("<head"); at != std::string::npos; at = lower.find("<head", at + 1)) {
    const size_t next = at + 5;
    if (next >= lower.size()) return std::nullopt;
    const char c = lower[next];
    if (c != '>' && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '/') continue;  // <header>
    const size_t close = lower.find('>', next);
    if (close == std::string::npos) return std::nullopt;
    return close + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string contentSecurityPolicy(std::string_view bridge) {
  std::string connect = "connect-src 'self'";
  if (!bridge.empty()) {
    connect += ' ';
    connect += bridge;
  }
  // Styles also allow inline: the terminal widget writes its theme into <style> elements it
  // creates. Scripts never do: no inline script, no eval.
  return "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
         "img-src 'self' data: blob:; " +
         connect + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::optional<std::string> withPolicyElement(std::string_view html, std::string_view policy) {
  const auto at = afterHeadTag(html);
  if (!at) return std::nullopt;
  std::string out;
  out.reserve(html.size() + policy.size() + 64);
  out.append(html.substr(0, *at));
  out += R"(<meta http-equiv="Content-Security-Policy" content=")";
  out += attributeText(documentPolicy(policy));
  out += "\">";
  out.append(html.substr(*at));
  return out;
}

}  // namespace quillet::assets
