// The account client against a stand-in HTTPS service (tests/support/fake_account_service.mjs)
// with a CA made for the run: requests as sent, answers as read, the token's life in the secret
// store, and every way a browser sign-in ends. The browser and the secret store are test
// doubles here; account_browser_signin.test.sh runs the real xdg-open and a real keyring.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/Eventually.h"
#include "../support/FakeAccountService.h"
#include "account/AccountClient.h"
#include "core/Encoding.h"
#include "platform/SecretStore.h"
#include "platform/Sha256.h"

namespace quillet::account {
namespace {

using nlohmann::json;
using quillet::testing::eventually;
using quillet::testing::FakeAccountService;
using namespace std::chrono_literals;

// Secrets in memory, with a count of writes.
class MemorySecretStore : public platform::SecretStore {
 public:
  // Storing under an existing key replaces the secret, which is how a second sign-in takes over
  // from the first.
  Status store(const std::string& key, const std::string& secret) override {
    // The client registers devices in the background and several tests run a flow through
    // std::async, so the map is reached from more than one thread and is read or changed only
    // under this mutex.
    std::lock_guard lock(mu_);
    items_[key] = secret;
    ++writes_;
    return ok();
  }
  Result<std::string> lookup(const std::string& key) override {
    std::lock_guard lock(mu_);
    auto it = items_.find(key);
    // A missing key is a failure and not an empty secret; storedToken() turns that failure into ""
    // for the tests.
    if (it == items_.end()) return fail("secret not found");
    return it->second;
  }
  Status remove(const std::string& key) override {
    std::lock_guard lock(mu_);
    // erase returns the number of items removed, so removing an absent key fails. Tests that
    // merely want a clean store discard this status.
    if (!items_.erase(key)) return fail("secret not found");
    return ok();
  }
  int writes() {
    std::lock_guard lock(mu_);
    return writes_;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> items_;
  int writes_ = 0;
};

// Stands in for the user's browser: records each address and, when told to, visits it, which
// completes the sign-in at the fake service.
class FakeBrowser {
 public:
  // The visit goes over HTTPS to the fake service, so this client needs the same CA file as the
  // account client under test.
  explicit FakeBrowser(std::string caFile) : http_(platform::HttpOptions{std::move(caFile)}) {}
  // Records the address first and visits it afterwards, so opened() lists an address even when the
  // visit fails. A transport error or a status other than 200 is returned as a failure to the
  // caller, which is the account client's openBrowser hook.
  Status open(const std::string& url) {
    {
      // The lock covers just the recording and is released before the request, so opened() can be
      // called from the test thread while a visit is in progress.
      std::lock_guard lock(mu_);
      opened_.push_back(url);
    }
    if (completes) {
      platform::HttpRequest visit;
      visit.url = url;
      if (auto r = http_.send(visit); !r || r->status != 200) return fail("the sign-in page failed");
    }
    return ok();
  }
  std::vector<std::string> opened() {
    // The list is copied under the lock, so a test can inspect it while a flow on another thread
    // adds to it.
    std::lock_guard lock(mu_);
    return opened_;
  }
  // With false the address is recorded but not visited, so the sign-in is never completed and the
  // flow keeps polling until something ends it. It has no lock, so set it before a flow starts.
  bool completes = true;

 private:
  platform::HttpClient http_;
  std::mutex mu_;
  std::vector<std::string> opened_;
};

// One fake service is shared by the whole suite, while the secret store and the browser are new
// for each test. Clients made by client() work on this fixture's store and browser, so tests can
// plant or read a token directly and see what was opened without going through the client.
class AccountClientTest : public ::testing::Test {
 protected:
  // This runs before any fixture object is built, which browser_ depends on: its initializer
  // already asks service_ for the CA file.
  static void SetUpTestSuite() { service_ = std::make_unique<FakeAccountService>(); }
  static void TearDownTestSuite() { service_.reset(); }

  // The service outlives a single test, so scripted answers and recorded requests have to be
  // cleared here or request counts would include those of the previous test. The user is added
  // after the reset so that it is there when the test body starts.
  void SetUp() override {
    service_->reset();
    service_->addUser("ada@example.com", "correct horse", "Ada");
  }

  // An empty baseUrl means the fake service. An empty caFile must stay possible as a value of its
  // own, because one test passes it to leave out this run's CA, so the default is the marker
  // "use-service" instead: options("", "") gives the service's address without its CA.
  AccountOptions options(const std::string& baseUrl = "", const std::string& caFile = "use-service") {
    AccountOptions o;
    o.baseUrl = baseUrl.empty() ? service_->baseUrl() : baseUrl;
    o.caFile = caFile == "use-service" ? service_->caFile() : caFile;
    // The lambda keeps a pointer to the fixture, so a client must not outlive the test that made
    // it. The tests hold their clients in locals, which go before the fixture does.
    o.openBrowser = [this](const std::string& url) { return browser_.open(url); };
    o.deviceId = [] { return Result<std::string>("0123456789abcdef0123456789abcdef"); };
    o.hostName = [] { return std::string("test-host"); };
    // Short enough that a flow needing six polls still finishes quickly.
    o.pollInterval = 20ms;
    // Longer than the 5s the cancel tests wait, so a flow that ends within that wait was ended by
    // the cancel and not by its lifetime.
    o.flowLifetime = 20s;
    o.connectTimeout = 2000ms;
    o.stallLimit = 5s;
    return o;
  }

  // Clients made in one test share secrets_, so a token stored through one is seen by the next.
  std::unique_ptr<AccountClient> client(AccountOptions o) { return std::make_unique<AccountClient>(secrets_, std::move(o)); }
  std::unique_ptr<AccountClient> client() { return client(options()); }

  // Reads the store itself and not the client's view of it. "" means that no token is stored.
  std::string storedToken() { return secrets_.lookup(kSessionTokenKey).value_or(""); }

  static inline std::unique_ptr<FakeAccountService> service_;
  MemorySecretStore secrets_;
  FakeBrowser browser_{service_->caFile()};
};

// Compared as a whole with the user converted back to JSON, so a field lost or changed on the way
// through the client's type fails the test. Member order does not matter in that comparison.
const json kUser = {{"id", "u7"},      {"email", "ada@example.com"}, {"name", "Ada"}, {"email_verified", true},
                    {"plan_id", 3},    {"created_at", "2026-01-02T03:04:05Z"}};

// One scripted answer and the error text it must lead to. The text may contain %s, which expand()
// replaces with the operation's name so that one row serves both login and register.
struct AnswerCase {
  std::string name;
  int status;
  std::string body;
  std::string error;  // "" = success
};

// One table for both password operations: what the service answers, what the caller gets.
std::vector<AnswerCase> signInAnswers() {
  // Only status 200 can succeed: the 201 row has the same good body and is still an error. For
  // other statuses a non-empty "error" text is passed on, and an empty body, HTML or an empty text
  // falls back to the status number. The token rows matter because the token is later sent in an
  // Authorization header, where a CR LF would start a new header line.
  return {
      {"ok", 200, json{{"token", "tok-good"}, {"user", kUser}}.dump(), ""},
      {"created is not ok", 201, json{{"token", "tok-good"}, {"user", kUser}}.dump(), "API error (status 201)"},
      {"service error text", 401, R"({"error":"invalid email or password"})", "invalid email or password"},
      {"bad gateway, empty body", 502, "", "API error (status 502)"},
      {"bad gateway, html", 502, "<html>bad gateway</html>", "API error (status 502)"},
      {"bad gateway, empty error", 502, R"({"error":""})", "API error (status 502)"},
      {"not json", 200, "<html>", "failed to parse %s response: invalid JSON"},
      {"wrong type", 200, json{{"token", "tok-good"}, {"user", {{"email", 5}}}}.dump(),
       "failed to parse %s response: user.email: expected a string"},
      {"plan id not integer", 200, json{{"token", "tok-good"}, {"user", {{"plan_id", 1.5}}}}.dump(),
       "failed to parse %s response: user.plan_id: expected an integer"},
      {"missing token", 200, json{{"user", kUser}}.dump(), "failed to parse %s response: invalid token"},
      {"empty token", 200, json{{"token", ""}, {"user", kUser}}.dump(), "failed to parse %s response: invalid token"},
      {"token with CR LF", 200, json{{"token", "tok\r\nX-Injected: 1"}, {"user", kUser}}.dump(),
       "failed to parse %s response: invalid token"},
      {"token with space", 200, json{{"token", "tok en"}, {"user", kUser}}.dump(),
       "failed to parse %s response: invalid token"},
  };
}

// Replaces the first %s and leaves a text without one unchanged. With "login", "failed to parse %s
// response: invalid token" becomes "failed to parse login response: invalid token"; the 2 is the
// length of "%s".
std::string expand(std::string text, const std::string& label) {
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, label);
  return text;
}

// Runs all 13 answers through both operations, 26 passes in total, each with a new client on the
// same secret store.
TEST_F(AccountClientTest, PasswordSignInAndRegistrationReadEveryKindOfAnswer) {
  for (const std::string op : {"login", "register"}) {
    for (const auto& c : signInAnswers()) {
      SCOPED_TRACE(op + ": " + c.name);
      service_->reset();
      // The token from the "ok" row would otherwise make IsAuthenticated() true in the failing
      // rows that follow. The status is dropped because often there is nothing to remove.
      static_cast<void>(secrets_.remove(kSessionTokenKey));
      const std::string path = op == "login" ? "/auth/login" : "/auth/register";
      // The outer array is the list of answers for this path and holds a single object here.
      service_->script(path, json::array({{{"status", c.status}, {"body", c.body}}}));
      auto account = client();
      auto user = op == "login" ? account->LoginWithPassword("ada@example.com", "pw")
                                : account->Register("ada@example.com", "pw", "Ada");
      if (c.error.empty()) {
        ASSERT_TRUE(user.has_value()) << user.error().message;
        EXPECT_EQ(json(*user), kUser);
        EXPECT_EQ(storedToken(), "tok-good");
        EXPECT_TRUE(account->IsAuthenticated());
      } else {
        ASSERT_FALSE(user.has_value());
        EXPECT_EQ(user.error().message, expand(c.error, op));
        EXPECT_FALSE(account->IsAuthenticated()) << "nothing may be stored after a failure";
      }
    }
  }
}

// Bodies are compared as text and not as parsed JSON, which also fixes the key order, the escaping
// of quotes and that "é" is sent as plain UTF-8.
TEST_F(AccountClientTest, RequestsCarryExactBodiesAndHeaders) {
  auto account = client();
  ASSERT_TRUE(account->Register("new@example.com", "s3cret \"quoted\"", "Néw Person"));
  ASSERT_TRUE(account->LoginWithPassword("ada@example.com", "correct horse"));
  auto reg = service_->requestsTo("/auth/register");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0]["method"], "POST");
  EXPECT_EQ(reg[0]["body"], R"({"email":"new@example.com","name":"Néw Person","password":"s3cret \"quoted\""})");
  EXPECT_EQ(reg[0]["headers"]["content-type"], "application/json");
  EXPECT_FALSE(reg[0]["headers"].contains("authorization"));
  auto login = service_->requestsTo("/auth/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0]["body"], R"({"email":"ada@example.com","password":"correct horse"})");

  // Each sign-in registers the device in the background, with the token it just stored.
  ASSERT_TRUE(eventually([&] { return service_->requestsTo("/user/devices").size() == 2; }));
  auto device = service_->requestsTo("/user/devices").back();
  EXPECT_EQ(device["body"], R"({"device_id":"0123456789abcdef0123456789abcdef","name":"test-host","platform":"linux"})");
  // Login ran last and replaced the token from the registration, so the last device request is
  // expected to carry login's token.
  EXPECT_EQ(device["headers"]["authorization"], "Bearer " + storedToken());
  EXPECT_EQ(device["headers"]["content-type"], "application/json");
}

// Covers the call without a token, then successful and failing answers with a token planted
// directly in the store, which avoids the background device request a real sign-in would cause.
TEST_F(AccountClientTest, CurrentUserReadsPlanAndStorageOrNull) {
  auto account = client();
  auto missing = account->GetCurrentUser();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "not authenticated");
  EXPECT_TRUE(service_->requests().empty()) << "no request without a token";

  ASSERT_TRUE(secrets_.store(kSessionTokenKey, "tok-me"));
  // body is what the service sends and page is what must come out. In the "full" row the unknown
  // member "extra" is dropped while a null storage limit is kept, and 5,000,000,000 bytes does not
  // fit in 32 bits, so a narrower type would show.
  struct Case {
    std::string name;
    int status;
    json body;
    std::string error;
    json page;  // what the page receives on success
  } cases[] = {
      {"full", 200,
       {{"user", kUser},
        {"plan", {{"id", 2}, {"name", "Pro"}, {"price_cents", 900}, {"storage_limit_gb", nullptr}, {"extra", 1}}},
        {"storage", {{"bytes_stored", 5'000'000'000LL}, {"last_checked_at", "2026-03-01T00:00:00Z"}}}},
       "",
       {{"user", kUser},
        {"plan", {{"id", 2}, {"name", "Pro"}, {"price_cents", 900}, {"storage_limit_gb", nullptr}}},
        {"storage", {{"bytes_stored", 5'000'000'000LL}, {"last_checked_at", "2026-03-01T00:00:00Z"}}}}},
      {"null plan and storage", 200, {{"user", kUser}, {"plan", nullptr}, {"storage", nullptr}}, "",
       {{"user", kUser}, {"plan", nullptr}, {"storage", nullptr}}},
      {"wrong type", 200, {{"user", {{"plan_id", "three"}}}}, "failed to parse user response: user.plan_id: expected an integer", {}},
      {"plan not an object", 200, {{"user", kUser}, {"plan", "Pro"}}, "failed to parse user response: plan: expected an object", {}},
      {"service error", 500, {{"error", "database unavailable"}}, "database unavailable", {}},
      {"bad gateway", 502, {{"error", ""}}, "API error (status 502)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the recorded requests as well, so that exactly one request per row can be asserted
    // below.
    service_->reset();
    service_->script("/user/me", json::array({{{"status", c.status}, {"body", c.body.dump()}}}));
    auto info = account->GetCurrentUser();
    if (c.error.empty()) {
      ASSERT_TRUE(info.has_value()) << info.error().message;
      EXPECT_EQ(json(*info), c.page);
    } else {
      ASSERT_FALSE(info.has_value());
      EXPECT_EQ(info.error().message, c.error);
    }
    auto sent = service_->requestsTo("/user/me");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "GET");
    EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer tok-me");
    EXPECT_EQ(storedToken(), "tok-me") << "only a 401 removes the token";
  }
}

// The first half shows that a 401 removes the token. The second half overlaps a refused request
// with a new token being stored, which the client must notice by comparing what it sent with what
// is stored now.
TEST_F(AccountClientTest, UnauthorizedRemovesOnlyTheTokenThatWasSent) {
  auto account = client();
  ASSERT_TRUE(secrets_.store(kSessionTokenKey, "tok-old"));
  service_->script("/user/me", json::array({{{"status", 401}, {"body", R"({"error":"unauthorized"})"}}}));
  auto expired = account->GetCurrentUser();
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error().message, "session expired");
  EXPECT_FALSE(account->IsAuthenticated());

  // A sign-in that stores a new token while the old one is being refused keeps the new one.
  ASSERT_TRUE(secrets_.store(kSessionTokenKey, "tok-old"));
  // The delay holds the 401 back for 400 ms, which leaves time to replace the token while the
  // request is still waiting for its answer.
  service_->script("/user/me", json::array({{{"status", 401}, {"body", "{}"}, {"delayMs", 400}}}));
  auto pending = std::async(std::launch::async, [&] { return account->GetCurrentUser(); });
  // Two, because there was no reset after the first half and its request is still counted. Waiting
  // for the second ensures that "tok-old" has already been sent before the store changes.
  ASSERT_TRUE(eventually([&] { return service_->requestsTo("/user/me").size() == 2; }));
  ASSERT_TRUE(secrets_.store(kSessionTokenKey, "tok-new"));
  // get() waits for the refused call to finish, so the check of the store after it sees any
  // removal the call made.
  EXPECT_EQ(pending.get().error().message, "session expired");
  EXPECT_EQ(storedToken(), "tok-new");
}

TEST_F(AccountClientTest, LogoutTellsTheServiceAndForgetsTheTokenEvenWhenUnreachable) {
  auto account = client();
  account->Logout();
  EXPECT_TRUE(service_->requests().empty()) << "nothing is sent without a token";

  ASSERT_TRUE(secrets_.store(kSessionTokenKey, "tok-bye"));
  account->Logout();
  auto sent = service_->requestsTo("/auth/logout");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer tok-bye");
  EXPECT_FALSE(account->IsAuthenticated());

  // A port nothing listens on: the token still goes.
  ASSERT_TRUE(secrets_.store(kSessionTokenKey, "tok-bye"));
  auto offline = client(options("https://127.0.0.1:9"));
  offline->Logout();
  EXPECT_FALSE(offline->IsAuthenticated());
}

TEST_F(AccountClientTest, RefusesUntrustedCertificatesAndPlainHttpElsewhereThanLoopback) {
  // The system's trust store does not know this run's CA.
  auto untrusted = client(options("", ""));
  auto refused = untrusted->LoginWithPassword("ada@example.com", "correct horse");
  ASSERT_FALSE(refused.has_value());
  // Just the prefix is checked, since the rest of the text comes from the TLS layer.
  EXPECT_TRUE(refused.error().message.starts_with("login request failed: ")) << refused.error().message;
  EXPECT_FALSE(untrusted->IsAuthenticated());
  EXPECT_TRUE(service_->requestsTo("/auth/login").empty()) << "no request may pass an unverified handshake";

  // The address is refused for its scheme, and the exact text checked below tells this apart from
  // a failed lookup or connection.
  auto plain = client(options("http://accounts.example.com"));
  auto insecure = plain->LoginWithPassword("ada@example.com", "correct horse");
  ASSERT_FALSE(insecure.has_value());
  EXPECT_EQ(insecure.error().message, "login request failed: insecure address refused");

  // The sign-in page must be https too; an http one is never handed to the browser.
  service_->script("/auth/oauth/start",
                   json::array({{{"status", 200}, {"body", R"({"auth_url":"http://evil.example/x","state":"s"})"}}}));
  auto flow = client()->StartOAuthFlow("google");
  ASSERT_FALSE(flow.has_value());
  EXPECT_EQ(flow.error().message, "failed to open browser: insecure address refused");
  EXPECT_TRUE(browser_.opened().empty());
}

// Follows one browser sign-in from the start request through the opened page and the polls to the
// user fetch and the device registration. The bad poll answers in between must neither end the
// flow nor store a token.
TEST_F(AccountClientTest, BrowserSignInBindsThePollToTheChallengeAndKeepsPollingUntilComplete) {
  // The state holds characters with a meaning in a URL, so it must be percent-encoded: "&" as %26,
  // the space as %20 and "#" as %23. Unencoded, "&" would start a new parameter and "#" would cut
  // off the rest, including the verifier.
  service_->nextState("a&b #c");
  service_->script("/auth/oauth/poll", json::array({
                                           {{"status", 200}, {"body", R"({"status":"pending"})"}},
                                           {{"status", 200}, {"body", R"({"status":"complete","token":""})"}},
                                           {{"status", 200}, {"body", "not json"}},
                                           {{"status", 500}, {"body", R"({"error":"busy"})"}},
                                           {{"status", 200}, {"body", R"({"status":"complete","token":"tok\nbad"})"}},
                                       }));
  auto account = client();
  auto user = account->StartOAuthFlow("google");
  ASSERT_TRUE(user.has_value()) << user.error().message;
  EXPECT_EQ(user->email, "google-user@example.com");

  auto start = service_->requestsTo("/auth/oauth/start");
  ASSERT_EQ(start.size(), 1u);
  auto startBody = json::parse(start[0]["body"].get<std::string>());
  // Position 1 is directly after the opening brace, so "code_challenge" comes before "provider".
  EXPECT_EQ(start[0]["body"].get<std::string>().find("\"code_challenge\""), 1u) << "keys in alphabetical order";
  EXPECT_EQ(startBody["provider"], "google");
  // A SHA-256 hash has 32 bytes, or 256 bits; at 6 bits per base64url character that takes 43
  // characters without padding.
  EXPECT_EQ(startBody["code_challenge"].get<std::string>().size(), 43u);

  ASSERT_EQ(browser_.opened().size(), 1u);
  EXPECT_EQ(browser_.opened()[0], service_->baseUrl() + "/oauth/authorize?state=a%26b%20%23c");

  auto polls = service_->requestsTo("/auth/oauth/poll");
  // Five scripted answers that must not end the flow, then the service's own "complete".
  ASSERT_EQ(polls.size(), 6u);
  for (auto& poll : polls) {
    EXPECT_TRUE(poll["path"].get<std::string>().starts_with("/auth/oauth/poll?state=a%26b%20%23c&code_verifier="));
    // There is no token yet while polling; the state and the verifier identify the sign-in.
    EXPECT_FALSE(poll["headers"].contains("authorization"));
  }
  // Checked on the last poll, which the service answered itself and not from the script.
  EXPECT_EQ(polls.back()["verifierOk"], true) << "the verifier hashes to the challenge";

  // The prefix marks a token issued by the service, as opposed to the scripted "tok\nbad", which
  // must have been rejected.
  EXPECT_TRUE(storedToken().starts_with("tok_"));
  auto me = service_->requestsTo("/user/me");
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(me[0]["headers"]["authorization"], "Bearer " + storedToken());
  ASSERT_TRUE(eventually([&] { return service_->requestsTo("/user/devices").size() == 1; }));
}

// Each row breaks one step of the flow and expects that step's own message. The row for /user/me
// must stay last, because the check after the loop relies on the token it leaves behind.
TEST_F(AccountClientTest, BrowserSignInStepFailuresUseTheirOwnTexts) {
  struct Case {
    std::string name;
    std::string path;
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {"start refused", "/auth/oauth/start", 400, R"({"error":"unknown provider"})", "unknown provider"},
      {"start bad gateway", "/auth/oauth/start", 502, "", "API error (status 502)"},
      {"start not json", "/auth/oauth/start", 200, "[1]", "failed to parse oauth start response: expected a JSON object"},
      {"start wrong type", "/auth/oauth/start", 200, R"({"auth_url":7,"state":"s"})",
       "failed to parse oauth start response: auth_url: expected a string"},
      {"user fetch after sign-in fails", "/user/me", 503, R"({"error":"maintenance"})", "maintenance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_->reset();
    // Drops a token left by an earlier row, so the one found after the loop comes from the last
    // row.
    static_cast<void>(secrets_.remove(kSessionTokenKey));
    service_->script(c.path, json::array({{{"status", c.status}, {"body", c.body}}}));
    auto result = client()->StartOAuthFlow("apple");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.error);
  }
  // A user fetch that fails after the sign-in leaves the new token stored.
  EXPECT_TRUE(storedToken().starts_with("tok_"));

  auto noBrowser = options();
  // The hook's own text must reach the caller unchanged behind "failed to open browser: ".
  noBrowser.openBrowser = [](const std::string&) -> Status { return fail("exec: \"xdg-open\": executable file not found in $PATH"); };
  auto result = client(noBrowser)->StartOAuthFlow("google");
  EXPECT_EQ(result.error().message, "failed to open browser: exec: \"xdg-open\": executable file not found in $PATH");
}

// Every way a waiting browser sign-in can be ended: the waiting call fails with
// "sign-in cancelled" and nothing is stored.
TEST_F(AccountClientTest, BrowserSignInEndsOnEveryKindOfCancel) {
  struct Case {
    std::string name;
    bool hangStart;  // cancel while the start request is in flight
    std::chrono::milliseconds lifetime;
    std::function<void(AccountClient&)> cancel;  // empty: wait for the lifetime
  } cases[] = {
      {"during the start request", true, 20s, [](AccountClient& a) { a.CancelOAuthFlow(); }},
      {"while polling", false, 20s, [](AccountClient& a) { a.CancelOAuthFlow(); }},
      {"by the lifetime", false, 300ms, {}},
      {"by logout", false, 20s, [](AccountClient& a) { a.Logout(); }},
      {"by shutdown", false, 20s, [](AccountClient& a) { a.shutdown(); }},
      {"by shutdown during the start request", true, 20s, [](AccountClient& a) { a.shutdown(); }},
  };
  // Without a completed visit the service has nothing to hand out, so the polls go on until the
  // flow is cancelled or its lifetime ends.
  browser_.completes = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_->reset();
    // The start request gets no answer, which holds the flow in that step until the cancel
    // arrives.
    if (c.hangStart) service_->script("/auth/oauth/start", json::array({{{"hang", true}}}));
    auto o = options();
    o.flowLifetime = c.lifetime;
    auto account = client(o);
    // The browser is shared by all rows and its list is not cleared, so the check below compares
    // with the count before this flow.
    size_t openedBefore = browser_.opened().size();
    // The future is declared after the client and is therefore destroyed first. Its destructor
    // waits for the call to return, so the client is not destroyed under a running flow, even when
    // an assertion leaves the test early.
    auto flow = std::async(std::launch::async, [&] { return account->StartOAuthFlow("google"); });
    const char* seen = c.hangStart ? "/auth/oauth/start" : "/auth/oauth/poll";
    // Cancelling before the flow has begun could miss it, so wait until the service has seen the
    // request of the step under test.
    ASSERT_TRUE(eventually([&] { return !service_->requestsTo(seen).empty(); }));
    // The lifetime row has no cancel function, and calling an empty std::function would throw.
    if (c.cancel) c.cancel(*account);
    ASSERT_EQ(flow.wait_for(5s), std::future_status::ready) << "the flow must end promptly";
    auto result = flow.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "sign-in cancelled");
    if (c.hangStart) {
      EXPECT_EQ(browser_.opened().size(), openedBefore) << "a cancelled flow never opens the browser";
    }
    EXPECT_FALSE(account->IsAuthenticated());
  }
}

// The second flow must end the first, and the cleanup of the first must not take away the means to
// cancel the second.
TEST_F(AccountClientTest, ANewerBrowserSignInCancelsTheOlderAndStaysCancellable) {
  browser_.completes = false;
  auto account = client();
  auto first = std::async(std::launch::async, [&] { return account->StartOAuthFlow("google"); });
  // The first flow has to be polling before the second starts, or it would be unclear which is the
  // newer.
  ASSERT_TRUE(eventually([&] { return !service_->requestsTo("/auth/oauth/poll").empty(); }));
  auto second = std::async(std::launch::async, [&] { return account->StartOAuthFlow("apple"); });
  ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(first.get().error().message, "sign-in cancelled");
  // The second opened address shows that the newer flow got past its start request.
  ASSERT_TRUE(eventually([&] { return browser_.opened().size() == 2; }));
  // 100 ms is five poll intervals, enough for a flow wrongly cancelled along with the first to
  // show itself.
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout) << "the newer flow still waits";
  account->CancelOAuthFlow();
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(second.get().error().message, "sign-in cancelled");
}

// Two complete sign-ins with one client must use different challenges. The hash is recomputed here
// as well, so the test does not rest on the service's verdict alone.
TEST_F(AccountClientTest, TheVerifierIsFreshAndHashesToTheChallenge) {
  auto account = client();
  ASSERT_TRUE(account->StartOAuthFlow("google"));
  ASSERT_TRUE(account->StartOAuthFlow("google"));
  auto starts = service_->requestsTo("/auth/oauth/start");
  ASSERT_EQ(starts.size(), 2u);
  auto c1 = json::parse(starts[0]["body"].get<std::string>())["code_challenge"];
  auto c2 = json::parse(starts[1]["body"].get<std::string>())["code_challenge"];
  EXPECT_NE(c1, c2);
  for (auto& poll : service_->requestsTo("/auth/oauth/poll")) {
    std::string path = poll["path"];
    // 14 is the length of "code_verifier=". Taking everything after it works because the verifier
    // is the last parameter of the poll address.
    std::string verifier = path.substr(path.find("code_verifier=") + 14);
    EXPECT_EQ(verifier.size(), 43u);
    std::string challenge = base64UrlUnpadded(platform::sha256(verifier));
    // The list mixes the polls of both sign-ins, so either challenge may be the matching one.
    EXPECT_TRUE(challenge == c1 || challenge == c2);
    EXPECT_EQ(poll["verifierOk"], true);
  }
}

}  // namespace
}  // namespace quillet::account
