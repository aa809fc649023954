#include "shell/gtk/PageChannel.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/JsonText.h"
#include "shell/webprocess/DeliveryMessage.h"

namespace quillet::gtk {

namespace {

// The promise the delivery function returns (settled at the ack) is deliberately not
// returned: the call would then complete only after the page's handlers' promises, one timer
// or frame turn per delivery, capping a terminal flood far below what the page can draw.
constexpr const char* kDeliverBody = "window.__quilletDeliver(batch);";

// A variant over the text's own bytes, which it keeps until the variant goes: no copy, and for
// a string no second UTF-8 scan of a delivery that has just been checked.
GVariant* borrowed(std::string text, bool asString) {
  auto owned = std::make_unique<std::string>(std::move(text));
  const char* bytes = owned->c_str();
  // A string variant's bytes end with its NUL; a byte string's are the bytes alone.
  const gsize size = owned->size() + (asString ? 1 : 0);
  return g_variant_new_from_data(
      asString ? G_VARIANT_TYPE_STRING : G_VARIANT_TYPE_BYTESTRING, bytes, size, TRUE,
      [](gpointer data) { std::unique_ptr<std::string> release(static_cast<std::string*>(data)); }, owned.release());
}

}  // namespace

struct PageChannel::Completion {
  std::shared_ptr<Link> link;
  uint64_t generation;
  size_t bytes;
};

PageChannel::PageChannel(bridge::Bridge& bridge, Route route)
    : bridge_(bridge), route_(route), link_(std::make_shared<Link>(Link{this})) {}

PageChannel::~PageChannel() { detach(); }

void PageChannel::attach(WebKitWebView* view) {
  view_ = view;
  content_ = webkit_web_view_get_user_content_manager(view);
  g_object_ref(content_);
  webkit_user_content_manager_register_script_message_handler(content_, kHandlerName);
  const std::string signal = std::string("script-message-received::") + kHandlerName;
  messageSignal_ = g_signal_connect(content_, signal.c_str(), G_CALLBACK(onMessage), link_.get());
  if (route_ == Route::PageExtension) {
    postSignal_ = g_signal_connect(view, "user-message-received", G_CALLBACK(onPosted), link_.get());
  }
  cancellable_ = g_cancellable_new();
}

void PageChannel::detach() {
  link_->channel = nullptr;
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    cancellable_ = nullptr;
  }
  if (view_ && postSignal_) {
    g_signal_handler_disconnect(view_, postSignal_);
    postSignal_ = 0;
  }
  if (content_) {
    g_signal_handler_disconnect(content_, messageSignal_);
    webkit_user_content_manager_unregister_script_message_handler(content_, kHandlerName);
    g_object_unref(content_);
    content_ = nullptr;
  }
  view_ = nullptr;
  connected_ = false;
}

void PageChannel::pageLoadStarted() {
  connected_ = false;
  ++generation_;
  inFlightBytes_ = 0;
  inFlightCalls_ = 0;
  bridge_.outbox().resetConnection();
}

void PageChannel::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* link = static_cast<Link*>(data);
  if (!link->channel) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    std::fprintf(stderr, "bridge: ignoring a page message that is not text\n");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  std::string copy(text ? text : "");
  g_free(text);
  link->channel->received(std::move(copy));
}

gboolean PageChannel::onPosted(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), webprocess::kPost) != 0) return FALSE;
  auto* link = static_cast<Link*>(data);
  GVariant* text = webkit_user_message_get_parameters(message);
  if (!text || !g_variant_is_of_type(text, G_VARIANT_TYPE_STRING)) {
    std::fprintf(stderr, "bridge: ignoring a page message that is not text\n");
    return TRUE;
  }
  gsize size = 0;
  const gchar* bytes = g_variant_get_string(text, &size);
  if (link->channel) link->channel->received(std::string(bytes, size));
  return TRUE;
}

void PageChannel::received(std::string text) {
  connected_ = true;
  bridge_.receive(text);
  drain();
}

void PageChannel::drain() {
  if (!view_ || !connected_) return;
  while (inFlightCalls_ == 0 || inFlightBytes_ < windowBytesFor(route_)) {
    auto delivery = bridge_.outbox().take();
    if (!delivery) return;
    send(std::move(delivery->data));
  }
}

void PageChannel::send(std::string batch) {
  const size_t bytes = batch.size();
  ++inFlightCalls_;
  inFlightBytes_ += bytes;
  auto completion = std::make_unique<Completion>(Completion{link_, generation_, bytes});
  if (route_ == Route::PageExtension) {
    message(std::move(batch), completion.release());
  } else {
    call(std::move(batch), completion.release());
  }
}

void PageChannel::message(std::string batch, gpointer completion) {
  WebKitUserMessage* message =
      webkit_user_message_new(webprocess::kDeliver, borrowed(std::move(batch), false));
  webkit_web_view_send_message_to_page(view_, message, cancellable_, onAnswered, completion);
}

void PageChannel::call(std::string batch, gpointer completion) {
  // Deliveries are valid UTF-8 as the outbox writes them, with every control character escaped;
  // a string that is not would make the web view refuse the call, and with it every later
  // delivery's place in order. A NUL would cut the text short.
  if (!isValidUtf8(batch) || batch.find('\0') != std::string::npos) {
    std::string fixed;
    appendValidUtf8(fixed, batch);
    std::erase(fixed, '\0');
    batch.swap(fixed);
    std::fprintf(stderr, "bridge: replaced invalid text in a delivery\n");
  }
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "batch", borrowed(std::move(batch), true));
  webkit_web_view_call_async_javascript_function(view_, kDeliverBody, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, cancellable_, onCalled, completion);
}

void PageChannel::onCalled(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Completion> completion(static_cast<Completion*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (PageChannel* channel = completion->link->channel) {
    channel->delivered(completion->generation, completion->bytes, error ? error->message : nullptr);
  }
  if (error) g_error_free(error);
}

void PageChannel::onAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Completion> completion(static_cast<Completion*>(data));
  GError* error = nullptr;
  WebKitUserMessage* answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string failure;
  if (error) {
    failure = error->message;
  } else if (g_strcmp0(webkit_user_message_get_name(answer), webprocess::kDelivered) != 0) {
    GVariant* reason = webkit_user_message_get_parameters(answer);
    failure = reason && g_variant_is_of_type(reason, G_VARIANT_TYPE_STRING) ? g_variant_get_string(reason, nullptr)
                                                                            : "the page extension refused it";
  }
  if (answer) g_object_unref(answer);
  if (error) g_error_free(error);
  if (PageChannel* channel = completion->link->channel) {
    channel->delivered(completion->generation, completion->bytes, failure.empty() ? nullptr : failure.c_str());
  }
}

void PageChannel::delivered(uint64_t generation, size_t bytes, const char* failure) {
  if (generation != generation_) return;  // a page that has since been replaced
  --inFlightCalls_;
  inFlightBytes_ -= bytes;
  if (failure) {
    std::fprintf(stderr, "bridge: delivery to the page failed: %s\n", failure);
  } else {
    handled_.fetch_add(1, std::memory_order_relaxed);
  }
  drain();
}

}  // namespace quillet::gtk
