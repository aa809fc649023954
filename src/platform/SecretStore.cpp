/*
 * Keeps secrets in the desktop keyring through blocking libsecret calls. store(), lookup() and
 * remove() start by fetching the service through connect(); store() then works on the default
 * collection, while the other two go through findItems(). The helpers share one schema and one way
 * of building attributes, so an item written by store() is matched by later searches. GLib results
 * go into owning wrappers, which lets the early returns release them.
 */
#include "platform/SecretStore.h"

// The service, collection and item calls are the part of libsecret it marks as subject to change.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <memory>

namespace quillet::platform {

namespace {

// Part of the match: with another value here, items stored earlier are no longer found. It also
// begins the label, as in "quillet: <key>".
constexpr const char* kServiceName = "quillet";

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// A GList of GObjects, released with its elements.
struct ItemList {
  GList* list = nullptr;
  ItemList() = default;
  // A copy would free the same nodes and drop the same references twice. With no move either,
  // findItems() hands the list over inside a unique_ptr.
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(list, g_object_unref); }
};

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema out{};
    out.name = "org.quillet.Secret";
    // Match on the attributes alone, so items stored by other builds under the same service and
    // account are found too.
    out.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    out.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    out.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    out.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return out;
  }();
  return &s;
}

// The table frees both keys and values with g_free, so even the literals are duplicated before
// they go in.
HashTablePtr attributesFor(const std::string& key) {
  HashTablePtr attrs(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(attrs.get(), g_strdup("service"), g_strdup(kServiceName));
  g_hash_table_insert(attrs.get(), g_strdup("account"), g_strdup(key.c_str()));
  return attrs;
}

std::string messageOf(GError* error) {
  return error && error->message ? std::string(error->message) : std::string("unknown error");
}

Result<GObjectPtr<SecretService>> connect() {
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  GErrorPtr error(raw);
  if (!service) return fail("secret service unavailable: " + messageOf(error.get()));
  return GObjectPtr<SecretService>(service);
}

// Every item of `key`, secrets loaded for the unlocked ones. Never unlocks (that would prompt).
Result<std::unique_ptr<ItemList>> findItems(SecretService* service, const std::string& key) {
  auto attrs = attributesFor(key);
  GError* raw = nullptr;
  auto items = std::make_unique<ItemList>();
  items->list = secret_service_search_sync(
      service, schema(), attrs.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &raw);
  GErrorPtr error(raw);
  // An empty result is a null list too, so failure is told by the error and not by the list. No
  // match is a success here; callers turn it into "secret not found".
  if (error) return fail("secret store error: " + messageOf(error.get()));
  return items;
}

}  // namespace

Status SecretStore::store(const std::string& key, const std::string& secret) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  GError* raw = nullptr;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
  GErrorPtr error(raw);
  if (error) return fail("secret store error: " + messageOf(error.get()));
  // An alias that points to no collection gives null without an error, hence this second test
  // after the error one.
  if (!collection) return fail("secret store has no default collection");
  if (secret_collection_get_locked(collection.get())) return fail("secret store is locked");

  auto attrs = attributesFor(key);
  // The explicit size keeps zero bytes inside the secret; lookup() takes the length back the same
  // way.
  SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  std::string label = std::string(kServiceName) + ": " + key;
  raw = nullptr;
  // REPLACE overwrites an item with the same attributes, so storing a key twice leaves the newer
  // secret instead of a second item.
  GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), schema(), attrs.get(),
                                                      label.c_str(), value.get(),
                                                      SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
  error.reset(raw);
  if (!item) return fail("secret store error: " + messageOf(error.get()));
  return ok();
}

Result<std::string> SecretStore::lookup(const std::string& key) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  auto items = findItems(service->get(), key);
  if (!items) return std::unexpected(items.error());
  bool sawLocked = false;
  // The first item with a readable secret wins. With one locked and one unlocked match the
  // unlocked one is returned; the lock is reported when no match gave a value.
  for (GList* l = (*items)->list; l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) {
      sawLocked = true;
      continue;
    }
    SecretValuePtr value(secret_item_get_secret(item));
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
  }
  if (sawLocked) return fail("secret store is locked");
  return fail("secret not found");
}

Status SecretStore::remove(const std::string& key) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  auto items = findItems(service->get(), key);
  if (!items) return std::unexpected(items.error());
  if (!(*items)->list) return fail("secret not found");
  // All locks are checked before the first delete, so one locked item among three leaves the other
  // two in place as well.
  for (GList* l = (*items)->list; l; l = l->next) {
    if (secret_item_get_locked(static_cast<SecretItem*>(l->data))) return fail("secret store is locked");
  }
  for (GList* l = (*items)->list; l; l = l->next) {
    GError* raw = nullptr;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, &raw)) {
      GErrorPtr error(raw);
      return fail("secret store error: " + messageOf(error.get()));
    }
  }
  return ok();
}

}  // namespace quillet::platform
