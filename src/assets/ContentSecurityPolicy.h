// The Content-Security-Policy both shells send with every page response: the page may run only
// its own scripts and load only its own styles, fonts and images, and may connect only to its
// bridge. A script injected into the page (through a crafted file name, a terminal link, a
// skill's text) could otherwise type into a terminal through the bridge.
#pragma once

#include <string>
#include <string_view>

namespace quillet::assets {

// The policy. `bridge` is the bridge's own source (for example "ws://127.0.0.1:8123"), or ""
// when the bridge needs no connection (a script message handler).
std::string contentSecurityPolicy(std::string_view bridge);

}  // namespace quillet::assets
