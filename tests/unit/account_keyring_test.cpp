// The account client with the real pieces: xdg-open (by name, no display, BROWSER pointing at
// tests/support/recording_browser.sh) and a real gnome-keyring on a private bus. Runs under
// tests/shell/account_browser_signin.test.sh, which sets QUILLET_TEST_ACCOUNT_DESKTOP=1 and
// afterwards searches every file and output of the run for the token; skipped elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../support/Eventually.h"
#include "../support/FakeAccountService.h"
#include "../support/FileText.h"
#include "../support/TempHome.h"
#include "account/AccountClient.h"
#include "platform/ProcessEnvironment.h"
#include "platform/SecretStore.h"

namespace quillet::account {
namespace {

using nlohmann::json;
using quillet::testing::eventually;
using quillet::testing::FakeAccountService;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using namespace std::chrono_literals;

// The environment overrides are declared after the service and folder they refer to, so they are
// destroyed first. log_ is built from dir_ and has to stay below it.
class AccountDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so service_ may stay null. It
    // also comes before the removal below, which would otherwise delete a real session token on a
    // developer's desktop.
    if (platform::getEnv("QUILLET_TEST_ACCOUNT_DESKTOP") != "1") {
      GTEST_SKIP() << "needs the desktop set up by account_browser_signin.test.sh";
    }
    service_ = std::make_unique<FakeAccountService>();
    caEnv_ = std::make_unique<ScopedEnv>("QUILLET_TEST_BROWSER_CA", service_->caFile().c_str());
    logEnv_ = std::make_unique<ScopedEnv>("QUILLET_TEST_BROWSER_LOG", log_.c_str());
    // The tests share one key in one keyring, so a token left by an earlier test would leave the
    // next client signed in from the start. The result is dropped because there is usually nothing
    // to remove.
    static_cast<void>(secrets_.remove(kSessionTokenKey));
  }

  // Two clients made here share the keyring and the service but no state in memory, so what the
  // second one knows must have come from one of those.
  std::unique_ptr<AccountClient> client() {
    auto o = defaultAccountOptions(service_->baseUrl());
    o.caFile = service_->caFile();
    // The scripted sign-in needs at least five polls; at 50 ms apart they take about a quarter of
    // a second.
    o.pollInterval = 50ms;
    return std::make_unique<AccountClient>(secrets_, std::move(o));
  }

  std::string browserLog() { return quillet::testing::readText(log_); }

  TempDir dir_;
  std::string log_ = dir_.str() + "/browser.log";
  std::unique_ptr<FakeAccountService> service_;
  std::unique_ptr<ScopedEnv> caEnv_, logEnv_;
  platform::SecretStore secrets_;
};

TEST_F(AccountDesktop, BrowserSignInThroughXdgOpenStoresTheTokenInTheKeyring) {
  // A raw & would end the query value and a raw # would start a fragment, so this state shows
  // whether it is percent-encoded: a&b #c must become a%26b%20%23c in both the browser address and
  // the poll address.
  service_->nextState("a&b #c");
  // None of these four answers may end the flow: a pending state, a completion with an empty
  // token, a body that is not JSON, and a server error. The sign-in can finish from the fifth poll
  // on, hence the lower bound of five below.
  service_->script("/auth/oauth/poll", json::array({
                                           {{"status", 200}, {"body", R"({"status":"pending"})"}},
                                           {{"status", 200}, {"body", R"({"status":"complete","token":""})"}},
                                           {{"status", 200}, {"body", "<html>"}},
                                           {{"status", 500}, {"body", R"({"error":"busy"})"}},
                                       }));
  auto account = client();
  auto user = account->StartOAuthFlow("google");
  ASSERT_TRUE(user.has_value()) << user.error().message;
  EXPECT_EQ(user->email, "google-user@example.com");

  // The browser got exactly the service's address, once.
  EXPECT_EQ(browserLog(), service_->baseUrl() + "/oauth/authorize?state=a%26b%20%23c\n");
  auto polls = service_->requestsTo("/auth/oauth/poll");
  ASSERT_GE(polls.size(), 5u);
  for (auto& poll : polls) {
    EXPECT_TRUE(poll["path"].get<std::string>().starts_with("/auth/oauth/poll?state=a%26b%20%23c&code_verifier="));
  }
  EXPECT_EQ(polls.back()["verifierOk"], true);

  // The token is in the real keyring, and it is what the service saw.
  auto stored = secrets_.lookup(kSessionTokenKey);
  ASSERT_TRUE(stored.has_value()) << stored.error().message;
  EXPECT_TRUE(account->IsAuthenticated());
  EXPECT_EQ(service_->requestsTo("/user/me").at(0)["headers"]["authorization"], "Bearer " + *stored);

  // The device registration may arrive after the sign-in call has returned, so the test waits for
  // it. ASSERT is needed because the next line reads element 0.
  ASSERT_TRUE(eventually([&] { return service_->requestsTo("/user/devices").size() == 1; }));
  auto device = json::parse(service_->requestsTo("/user/devices")[0]["body"].get<std::string>());
  EXPECT_EQ(device["platform"], "linux");
  EXPECT_EQ(device["name"], platform::hostName());
  EXPECT_EQ(device["device_id"].get<std::string>().size(), 32u);

  account->Logout();
  EXPECT_FALSE(account->IsAuthenticated());
  EXPECT_FALSE(secrets_.lookup(kSessionTokenKey).has_value());
}

TEST_F(AccountDesktop, PasswordSignInKeepsTheTokenOnlyInTheKeyring) {
  service_->addUser("ada@example.com", "correct horse", "Ada");
  auto account = client();
  ASSERT_TRUE(account->LoginWithPassword("ada@example.com", "correct horse"));
  auto info = account->GetCurrentUser();
  ASSERT_TRUE(info.has_value()) << info.error().message;
  EXPECT_EQ(info->user.name, "Ada");
  // Waiting here also keeps the registration request from running into the logout below.
  ASSERT_TRUE(eventually([&] { return service_->requestsTo("/user/devices").size() == 1; }));
  // A second client (a restarted app) finds the session through the keyring alone.
  EXPECT_TRUE(client()->IsAuthenticated());
  account->Logout();
  EXPECT_FALSE(client()->IsAuthenticated());
}

}  // namespace
}  // namespace quillet::account
