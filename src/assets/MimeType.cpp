/*
 * Matches the text after the path's last dot, case-sensitively, against a fixed list; the returned
 * views point at string literals, so they outlive the path.
 */
#include "assets/MimeType.h"

namespace quillet::assets {

std::string_view mimeType(std::string_view path) {
  auto dot = path.rfind('.');
  // Without a dot this is empty and reaches the final fallback, as does a dotted folder:
  // "a.b/readme" gives "b/readme".
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json" || ext == "map") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "wasm") return "application/wasm";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace quillet::assets
