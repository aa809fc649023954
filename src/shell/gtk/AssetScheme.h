// Serves an embedded file tree to the web view under a custom URI scheme (quillet://app/...).
//
// The scheme is registered as secure, so the page is a secure context (clipboard, crypto and
// module scripts behave as on https), and as CORS-enabled, so module scripts with the
// crossorigin attribute load from it. Only the tree's own files exist; anything else is 404.
//
// The page's document itself is handed to the web view with the load rather than fetched
// through the scheme, which spares the page's start one request to the window's thread and
// back; its policy then travels inside the document. Its own files still come from the scheme.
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

  // Loads the page (the tree's index.html) at kRootUri, its policy inside the document; through
  // the scheme when the document has no head to carry the policy. Loop thread.
  static void loadPage(WebKitWebView* view, assets::EmbeddedTree tree);
};

}  // namespace quillet::gtk
