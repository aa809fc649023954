// The secret store against a real Secret Service. The cases that need the daemon run under
// tests/shell/secret_store.test.sh, which starts gnome-keyring-daemon on a private session bus
// and sets QUILLET_TEST_SECRET_SERVICE=1; elsewhere they are skipped. The no-service case runs
// everywhere.
#include <gtest/gtest.h>

// libsecret declares its service and collection calls only when this is defined before its header
// is included. The locked-collection test below needs them.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../support/TempHome.h"
#include "app/App.h"
#include "platform/ProcessEnvironment.h"
#include "platform/ProcessRunner.h"
#include "platform/SecretStore.h"

namespace quillet::platform {
namespace {

using quillet::testing::TempDir;

bool daemonAvailable() { return getEnv("QUILLET_TEST_SECRET_SERVICE") == "1"; }

// Each run gets keys of its own so repeated runs against one keyring do not meet.
std::string uniqueKey(const std::string& base) {
  // The process id is the same in every thread, so a key made inside a worker thread can be made
  // again later from the same base. In process 4242, "locked" becomes test-locked-4242.
  return "test-" + base + "-" + std::to_string(::getpid());
}

class SecretStoreDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running. The store_ member is already built by
    // then, so constructing a SecretStore happens even where no daemon is available.
    if (!daemonAvailable()) GTEST_SKIP() << "needs the Secret Service started by secret_store.test.sh";
  }
  SecretStore store_;
};

TEST_F(SecretStoreDaemon, StoresReplacesReadsAndDeletes) {
  const std::string key = uniqueKey("round-trip");
  ASSERT_TRUE(store_.store(key, "first value"));
  EXPECT_EQ(*store_.lookup(key), "first value");
  // Storing under a key that exists replaces its value. The newline, tab and non-ASCII letters
  // check that the text comes back byte for byte.
  ASSERT_TRUE(store_.store(key, "second value\nwith ünïcode and a tab\t"));
  EXPECT_EQ(*store_.lookup(key), "second value\nwith ünïcode and a tab\t");
  ASSERT_TRUE(store_.remove(key));
  auto gone = store_.lookup(key);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message, "secret not found");
}

TEST_F(SecretStoreDaemon, MissingItemIsAnErrorEverywhere) {
  const std::string key = uniqueKey("never-stored");
  auto looked = store_.lookup(key);
  ASSERT_FALSE(looked.has_value());
  EXPECT_EQ(looked.error().message, "secret not found");
  // Removing a key that was never stored is an error with the same text as a failed lookup, not a
  // silent success.
  auto removed = store_.remove(key);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().message, "secret not found");

  // The temporary home is in place before the app is created. The app's methods are then checked
  // against the same key: HasSecret turns a missing item into false, while GetSecret reports an
  // error.
  quillet::testing::TempHome home;
  auto app = NewApp();
  EXPECT_FALSE(app->HasSecret(key));
  EXPECT_FALSE(app->GetSecret(key).has_value());
  ASSERT_TRUE(app->StoreSecret(key, "v"));
  EXPECT_TRUE(app->HasSecret(key));
  EXPECT_EQ(*app->GetSecret(key), "v");
  ASSERT_TRUE(app->DeleteSecret(key));
  EXPECT_FALSE(app->HasSecret(key));
}

TEST_F(SecretStoreDaemon, ItemsAreFiledUnderTheServiceWithTheKeyAsAccount) {
  const std::string key = uniqueKey("attributes");
  ASSERT_TRUE(store_.store(key, "seen by other clients"));
  // Another Secret Service client finds it by the two attributes.
  ProcessRunner runner;
  ProcessSpec spec;
  // secret-tool takes attribute and value pairs, so this asks for service=quillet and account=key.
  // Renaming either attribute in the store would hide the secrets users already have, and this
  // lookup would fail.
  spec.argv = {"secret-tool", "lookup", "service", "quillet", "account", key};
  auto run = runner.run(spec);
  ASSERT_TRUE(run.has_value()) << run.error().message;
  EXPECT_TRUE(run->succeeded()) << run->err;
  EXPECT_EQ(run->out, "seen by other clients");
  ASSERT_TRUE(store_.remove(key));
}

TEST_F(SecretStoreDaemon, KeysAreIndependentUnderConcurrentUse) {
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while threads run. Each thread
    // has a store of its own, so what is shared between them is the service behind it.
    threads.emplace_back([t] {
      SecretStore store;
      const std::string key = uniqueKey("concurrent-" + std::to_string(t));
      EXPECT_TRUE(store.store(key, "value " + std::to_string(t)));
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    const std::string key = uniqueKey("concurrent-" + std::to_string(t));
    // The values are read through the fixture's store, not the ones that wrote them, and only
    // after all threads are joined. A mixed-up key would show as another thread's number.
    EXPECT_EQ(*store_.lookup(key), "value " + std::to_string(t));
    EXPECT_TRUE(store_.remove(key));
  }
}

// Runs last, in a process of its own (see the wrapper): once locked, the collection stays
// locked, since unlocking needs a prompt.
TEST(SecretStoreLocked, LockedCollectionFailsClearlyWithoutPromptingOrLeaking) {
  if (getEnv("QUILLET_TEST_SECRET_SERVICE_LOCK") != "1") {
    GTEST_SKIP() << "locks the keyring; run by secret_store.test.sh after the other cases";
  }
  SecretStore store;
  const std::string key = uniqueKey("locked");
  // The item is stored while the collection is still open. The lookup and removal below therefore
  // concern an item that exists, and must answer "locked" rather than "not found".
  ASSERT_TRUE(store.store(key, "hunter2-locked"));

  // GLib calls expect the error pointer to be null on entry. One variable can serve all three
  // calls because the test stops as soon as one of the first two fails.
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << (error ? error->message : "");
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr) << (error ? error->message : "");
  GList* objects = g_list_append(nullptr, collection);
  secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  // This frees only the list nodes. The collection and the service each hold a reference that is
  // dropped separately, before the assertion on the error can leave the test.
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
  ASSERT_EQ(error, nullptr) << error->message;

  auto stored = store.store(key, "hunter2-new");
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().message, "secret store is locked");
  auto looked = store.lookup(key);
  ASSERT_FALSE(looked.has_value());
  EXPECT_EQ(looked.error().message, "secret store is locked");
  auto removed = store.remove(key);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().message, "secret store is locked");
}

// No session bus at all: a short, clear error, and the secret is neither shown nor kept
// anywhere else as a fallback.
TEST(SecretStoreNoService, FailsClearlyAndWritesNothing) {
  TempDir home;
  TempDir runtime;
  ProcessRunner runner;
  ProcessSpec spec;
  spec.argv = {std::string(QUILLET_TEST_HELPERS_DIR) + "/secret_probe", "store", "session-token"};
  // This replaces the whole environment, so no session bus address is inherited. The runtime
  // directory is new and empty, so there is no bus socket to find there either.
  spec.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + home.str(),
                                      "XDG_RUNTIME_DIR=" + runtime.str()};
  const std::string secret = "s3cr3t-never-in-the-clear";
  // The secret goes in through standard input, since arguments can be seen in the process list. It
  // must not come back in either output stream.
  spec.stdinData = secret;
  auto run = runner.run(spec);
  ASSERT_TRUE(run.has_value()) << run.error().message;
  EXPECT_FALSE(run->succeeded());
  EXPECT_TRUE(run->err.starts_with("secret service unavailable: ")) << run->err;
  EXPECT_LT(run->err.size(), 200u) << run->err;
  EXPECT_EQ(run->err.find(secret), std::string::npos);
  EXPECT_EQ(run->out.find(secret), std::string::npos);

  // Both directories the probe was given are searched to the bottom, and each regular file is read
  // as raw bytes, so a fallback copy in plain text would be found under whatever name it had.
  for (const auto& root : {home.path(), runtime.path()}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
    }
  }

  // The same spec is used again with only the action changed: the key and the environment without
  // a bus stay, and the input is emptied so the secret is not sent again.
  spec.argv[1] = "get";
  spec.stdinData.clear();
  auto get = runner.run(spec);
  ASSERT_TRUE(get.has_value());
  EXPECT_FALSE(get->succeeded());
  EXPECT_TRUE(get->err.starts_with("secret service unavailable: ")) << get->err;
}

}  // namespace
}  // namespace quillet::platform
