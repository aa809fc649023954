#include "assets/ContentSecurityPolicy.h"

namespace quillet::assets {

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

}  // namespace quillet::assets
