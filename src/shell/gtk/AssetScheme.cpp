#include "shell/gtk/AssetScheme.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "assets/MimeType.h"

namespace quillet::gtk {

namespace {

struct Served {
  assets::EmbeddedTree tree;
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
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(file->bytes.size()), mime.c_str());
  g_object_unref(stream);
}

void forget(gpointer data) { std::unique_ptr<Served> owned(static_cast<Served*>(data)); }

}  // namespace

void AssetScheme::registerOn(WebKitWebContext* context, assets::EmbeddedTree tree) {
  const std::string scheme(kScheme);
  auto served = std::make_unique<Served>(Served{tree});
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, served.release(), forget);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quillet::gtk
