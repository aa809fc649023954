// The client side of the account service: registration and password sign-in, browser sign-in
// with a proof key, the current user with plan and storage, sign-out, and registering this
// computer as a device after each sign-in.
//
// The session token lives only in the secret store (key "session-token"); it is never written to
// a file, a log, an error text or an event. The user is signed in exactly while that item exists.
//
// Browser sign-in: at most one flow runs; a newer flow, CancelOAuthFlow, Logout, the flow's
// lifetime and shutdown() each end it with "sign-in cancelled". The flow is registered before its
// first request, so a cancel at any moment ends it and a cancelled flow never opens the browser.
//
// Ends: shutdown() (also run by the destructor) cancels the flow, aborts every request in flight,
// refuses new ones, and waits for the background device registration.
//
// Thread rule: every method from any thread, several at once; StartOAuthFlow blocks its caller
// for the flow's whole life. The flow lock guards only the current flow and is never held
// across a request.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "account/AccountRecords.h"
#include "bridge/WorkerPool.h"
#include "core/CancelSignal.h"
#include "core/Result.h"
#include "platform/HttpClient.h"

namespace quillet::platform {
class SecretStore;
}

namespace quillet::account {

// The secret-store key of the session token.
inline constexpr const char* kSessionTokenKey = "session-token";

struct AccountOptions {
  // The service's base address, without a trailing slash.
  std::string baseUrl;
  // Trusted certificates (PEM) for the service; "" for the system's store.
  std::string caFile;
  // Opens an address in the user's browser without waiting for it.
  std::function<Status(const std::string& url)> openBrowser;
  // Told the address of a browser sign-in once it is handed to the browser, so the page can
  // offer it to a user whose browser did not open. May be empty.
  std::function<void(const std::string& url)> onAuthUrl;
  // This computer's device identifier and host name, sent when registering the device.
  std::function<Result<std::string>()> deviceId;
  std::function<std::string()> hostName;

  std::chrono::milliseconds pollInterval{2'000};
  std::chrono::milliseconds flowLifetime{300'000};
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::seconds stallLimit{30};
};

// The product's settings: the built-in base address, the system's trust store, xdg-open, the
// machine's device id and host name.
AccountOptions defaultAccountOptions(std::string baseUrl);

class AccountClient {
 public:
  AccountClient(platform::SecretStore& secrets, AccountOptions options);
  ~AccountClient();
  AccountClient(const AccountClient&) = delete;
  AccountClient& operator=(const AccountClient&) = delete;

  // Whether a session token is stored (any secret-store failure counts as no).
  bool IsAuthenticated();
  // Errors: "register request failed: …", the service's error text or "API error (status N)",
  // "failed to parse register response: …", "failed to store session token: …".
  Result<AuthUser> Register(const std::string& email, const std::string& password, const std::string& name);
  // As Register, with "login" in place of "register".
  Result<AuthUser> LoginWithPassword(const std::string& email, const std::string& password);
  // Errors: "failed to generate code verifier: …", "oauth start request failed: …", the service's
  // error, "failed to parse oauth start response: …", "failed to open browser: …",
  // "sign-in cancelled", "failed to store session token: …", or GetCurrentUser's error.
  Result<AuthUser> StartOAuthFlow(const std::string& provider);
  void CancelOAuthFlow();
  // Errors: "not authenticated", "failed to fetch user: …", "session expired" (the token is then
  // removed), "failed to parse user response: …", the service's error.
  Result<UserInfo> GetCurrentUser();
  // Tells the service (best effort), cancels a running browser sign-in and forgets the token.
  void Logout();

  void shutdown();

 private:
  struct Flow {
    CancelSignal signal;
  };

  Result<AuthUser> passwordSignIn(const char* path, const char* label, const nlohmann::json& body);
  Result<std::string> pollOAuthToken(const Flow& flow, const std::string& state, const std::string& verifier,
                                     std::chrono::steady_clock::time_point deadline);
  std::shared_ptr<Flow> beginFlow();
  void endFlow(const std::shared_ptr<Flow>& flow);
  Status storeToken(const std::string& token);
  void startDeviceRegistration();
  void registerDevice();
  Result<platform::HttpResponse> postJson(const std::string& path, const nlohmann::json& body,
                                          const std::string& token = {}, const CancelSignal* cancel = nullptr);
  std::string url(const std::string& path) const { return options_.baseUrl + path; }

  platform::SecretStore& secrets_;
  AccountOptions options_;
  platform::HttpClient http_;
  CancelSignal stopping_;

  std::mutex flowMu_;  // guards flow_
  std::shared_ptr<Flow> flow_;

  // Device registrations, one at a time; shutdown() joins it before the rest goes.
  std::mutex backgroundMu_;  // guards background_
  std::unique_ptr<bridge::WorkerPool> background_ = std::make_unique<bridge::WorkerPool>(0, 1);
};

}  // namespace quillet::account
