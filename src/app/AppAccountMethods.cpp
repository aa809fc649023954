// Bound methods: the account service client.
#include "account/AccountClient.h"
#include "app/App.h"

namespace quillet {

// Builds the account client and carries the page's account calls to it. The factory starts from
// default settings for the chosen base URL, adds the CA file and the sign-in callback, then gives
// the settings to the client. The App methods below keep no state of their own: each passes its
// arguments to account_ and hands back the client's result unchanged, so errors reach the caller
// as the client reports them.
std::unique_ptr<account::AccountClient> makeAccountClient(platform::SecretStore& secrets, EventSink& events,
                                                          const AppOptions& options) {
  // An empty accountBaseUrl selects the built-in QUILLET_ACCOUNT_BASE_URL; a non-empty value
  // replaces it whole.
  auto settings = account::defaultAccountOptions(options.accountBaseUrl.empty() ? QUILLET_ACCOUNT_BASE_URL
                                                                               : options.accountBaseUrl);
  settings.caFile = options.accountCaFile;
  // The callback holds events by reference, so the sink must outlive the client.
  settings.onAuthUrl = [&events](const std::string& url) { events.emit("account:oauth-url", url); };
  return std::make_unique<account::AccountClient>(secrets, std::move(settings));
}

bool App::IsAuthenticated() { return account_->IsAuthenticated(); }

Result<account::AuthUser> App::Register(const std::string& email, const std::string& password,
                                        const std::string& name) {
  return account_->Register(email, password, name);
}

Result<account::AuthUser> App::LoginWithPassword(const std::string& email, const std::string& password) {
  return account_->LoginWithPassword(email, password);
}

Result<account::AuthUser> App::StartOAuthFlow(const std::string& provider) {
  return account_->StartOAuthFlow(provider);
}

void App::CancelOAuthFlow() { account_->CancelOAuthFlow(); }

Result<account::UserInfo> App::GetCurrentUser() { return account_->GetCurrentUser(); }

void App::Logout() { account_->Logout(); }

}  // namespace quillet
