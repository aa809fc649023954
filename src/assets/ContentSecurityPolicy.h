// The Content-Security-Policy both shells give the page: the page may run only its own scripts
// and load only its own styles, fonts and images, and may connect only to its bridge. A script
// injected into the page (through a crafted file name, a terminal link, a skill's text) could
// otherwise type into a terminal through the bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::assets {

// The policy, as every response's header carries it. `bridge` is the bridge's own source (for
// example "ws://127.0.0.1:8123"), or "" when the bridge needs no connection (a script message
// handler).
std::string contentSecurityPolicy(std::string_view bridge);

// `html` with `policy` as the first element of its head, for a document that reaches the web
// view without response headers. Directives a document cannot set for itself (frame-ancestors,
// report-uri, sandbox) are left out: the browser would ignore them there. Nothing when `html`
// has no head element to put it in.
std::optional<std::string> withPolicyElement(std::string_view html, std::string_view policy);

}  // namespace quillet::assets
