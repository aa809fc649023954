// Serves an embedded file tree to the web view under a custom URI scheme (quillet://app/...).
//
// The scheme is registered as secure, so the page is a secure context (clipboard, crypto and
// module scripts behave as on https), and as CORS-enabled, so module scripts with the
// crossorigin attribute load from it. Only the tree's own files exist; anything else is 404.
#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

#include "assets/EmbeddedTree.h"

namespace quillet::gtk {

class AssetScheme {
 public:
  static constexpr std::string_view kScheme = "quillet";
  static constexpr std::string_view kRootUri = "quillet://app/";

  // Registers the scheme on `context`. `tree` must hold static data (the embedded tables do).
  // Loop thread, before the first page load.
  static void registerOn(WebKitWebContext* context, assets::EmbeddedTree tree);
};

}  // namespace quillet::gtk
