#include "shell/gtk/AssetScheme.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "assets/ContentSecurityPolicy.h"
#include "assets/MimeType.h"

namespace quillet::gtk {

namespace {

struct Served {
  assets::EmbeddedTree tree;
  // The same for every response: built once.
  std::string policy = assets::contentSecurityPolicy("");
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* served = static_cast<const Served*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  // The page's links never carry queries into file names; strip a leading slash.
  if (path.empty() || path == "/") path = "/index.html";
  const auto* file = assets::findFile(served->tree, std::string_view(path).substr(1));
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes are static; the stream borrows them.
  GInputStream* stream = g_memory_input_stream_new_from_data(file->bytes.data(),
                                                             static_cast<gssize>(file->bytes.size()), nullptr);
  // WebKit wants the bare media type here; it takes the character set from the page.
  std::string_view fullType = assets::mimeType(file->path);
  const std::string mime(fullType.substr(0, fullType.find(';')));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  // Once a response carries headers WebKit reads the media type from them too: without a
  // Content-Type there, "nosniff" would refuse every script. Calls reach us through a script
  // message handler, so the page needs no connection at all.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(fullType).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", served->policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void forget(gpointer data) { std::unique_ptr<Served> owned(static_cast<Served*>(data)); }

}  // namespace

void AssetScheme::loadPage(WebKitWebView* view, assets::EmbeddedTree tree) {
  const std::string root(kRootUri);
  if (const auto* index = assets::findFile(tree, "index.html")) {
    if (auto page = assets::withPolicyElement(index->bytes, assets::contentSecurityPolicy(""))) {
      webkit_web_view_load_html(view, page->c_str(), root.c_str());
      return;
    }
  }
  webkit_web_view_load_uri(view, root.c_str());
}

void AssetScheme::registerOn(WebKitWebContext* context, assets::EmbeddedTree tree) {
  const std::string scheme(kScheme);
  auto served = std::make_unique<Served>(Served{tree});
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, served.release(), forget);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quillet::gtk
