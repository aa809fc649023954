// The desktop window's page extension, loaded by WebKit into the page's web process. It takes
// the window's deliveries and hands each to the page as an ArrayBuffer holding its bytes: no text
// conversion and no script to compile, so a terminal flood costs the page's thread little beyond
// drawing it. The page's own messages go the other way through it as plain text, so the window
// never has to start a script engine to read them.
//
// Deliveries come only from the window's own process. The page reaches nothing here but
// `__quilletPost`, whose text the window treats as any page message.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "shell/webprocess/DeliveryMessage.h"

namespace {

using quillet::webprocess::kDeliver;
using quillet::webprocess::kDelivered;
using quillet::webprocess::kPost;
using quillet::webprocess::kRefused;

void reply(WebKitUserMessage* message, const char* name, const char* reason) {
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(name, reason ? g_variant_new_string(reason) : nullptr));
}

// The script context of the page's current document (its main frame's, in the page's own
// world), kept on the page from the moment the document's window object exists.
constexpr const char* kContextKey = "quillet-page-context";

// `window.__quilletPost(text)`: the page's message, sent to the window as it stands. The page
// outlives its documents' script contexts, so the function never holds a page that is gone.
void post(const char* text, gpointer page) {
  // A string with a lone surrogate half comes out of the engine as invalid UTF-8, which a
  // message cannot carry; such a message arrives with replacement characters instead.
  gchar* valid = g_utf8_make_valid(text ? text : "", -1);
  WebKitUserMessage* message = webkit_user_message_new(kPost, g_variant_new_take_string(valid));
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), message, nullptr, nullptr, nullptr);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* function = jsc_value_new_function(context, "__quilletPost", G_CALLBACK(post), page, nullptr, G_TYPE_NONE, 1,
                                              G_TYPE_STRING);
  jsc_context_set_value(context, "__quilletPost", function);
  g_object_unref(function);
  g_object_set_data_full(G_OBJECT(page), kContextKey, context, g_object_unref);
}

// Calls `window.__quilletDeliver` with the bytes; nullptr when it returned, else the reason.
const char* deliver(WebKitWebPage* page, GVariant* bytes) {
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kContextKey));
  if (!context) return "the page has no script context";
  const char* reason = nullptr;
  JSCValue* function = jsc_context_get_value(context, "__quilletDeliver");
  if (!jsc_value_is_function(function)) {
    reason = "the page has no delivery function";
  } else {
    // Into memory of the page's own (an external buffer is not allowed in the web process):
    // one copy, which costs the page's thread far less than turning text into strings.
    gsize size = 0;
    gconstpointer data = g_variant_get_fixed_array(bytes, &size, 1);
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
    gsize room = 0;
    void* target = array && jsc_value_is_typed_array(array) ? jsc_value_typed_array_get_data(array, &room) : nullptr;
    if (room != size || (size > 0 && !target)) {
      jsc_context_clear_exception(context);
      reason = "the page has no room for the delivery";
    } else {
      if (size > 0) std::memcpy(target, data, size);
      JSCValue* buffer = jsc_value_typed_array_get_buffer(array);
      JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, buffer, G_TYPE_NONE);
      if (jsc_context_get_exception(context)) {
        jsc_context_clear_exception(context);
        reason = "the page's delivery function threw";
      }
      if (result) g_object_unref(result);
      g_object_unref(buffer);
    }
    if (array) g_object_unref(array);
  }
  g_object_unref(function);
  return reason;
}

gboolean onMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kDeliver) != 0) return FALSE;
  GVariant* bytes = webkit_user_message_get_parameters(message);
  if (!bytes || !g_variant_is_of_type(bytes, G_VARIANT_TYPE_BYTESTRING)) {
    reply(message, kRefused, "a delivery must be a byte string");
    return TRUE;
  }
  const char* refused = deliver(page, bytes);
  reply(message, refused ? kRefused : kDelivered, refused);
  return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(onMessage), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                   nullptr);
}
