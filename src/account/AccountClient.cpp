/*
 * Signs a user in by password or through the browser, fetches the user and signs out, with the
 * stored session token linking these steps. Both sign-ins store the token first and then queue a
 * device registration, which reads it back on a background pool. A browser sign-in blocks its
 * caller while other threads reach it through a shared Flow and its cancel signal. Shutdown
 * cancels and aborts before it joins the pool, so the join does not sit out a network wait.
 */
#include "account/AccountClient.h"

#include "core/Encoding.h"
#include "device/DeviceId.h"
#include "platform/OpenUrl.h"
#include "platform/ProcessEnvironment.h"
#include "platform/Random.h"
#include "platform/SecretStore.h"
#include "platform/Sha256.h"

namespace quillet::account {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Also returned when the flow's deadline passes, so callers cannot tell a timeout from a cancel.
constexpr const char* kCancelled = "sign-in cancelled";
// The platform name the service files this computer under.
constexpr const char* kPlatform = "linux";
// 32 bytes give 43 base64url characters without padding, the shortest verifier PKCE permits.
constexpr size_t kVerifierBytes = 32;

std::string bearer(const std::string& token) { return "Authorization: Bearer " + token; }

// A body without usable error text falls back to the status, as in "API error (status 502)".
Error apiError(const platform::HttpResponse& response) {
  if (auto text = apiErrorText(response.body)) return Error{*text};
  return Error{"API error (status " + std::to_string(response.status) + ")"};
}

}  // namespace

// onAuthUrl stays empty here; StartOAuthFlow tests it before calling.
AccountOptions defaultAccountOptions(std::string baseUrl) {
  AccountOptions options;
  options.baseUrl = std::move(baseUrl);
  options.openBrowser = [](const std::string& url) { return platform::openUrl(url); };
  options.deviceId = [] { return device::GetDeviceID(); };
  options.hostName = [] { return platform::hostName(); };
  return options;
}

AccountClient::AccountClient(platform::SecretStore& secrets, AccountOptions options)
    : secrets_(secrets),
      options_(std::move(options)),
      http_(platform::HttpOptions{options_.caFile, options_.connectTimeout, options_.stallLimit}) {
  while (options_.baseUrl.ends_with('/')) options_.baseUrl.pop_back();
}

AccountClient::~AccountClient() { shutdown(); }

// stopping_ is cancelled before the current flow is looked up, while beginFlow publishes its flow
// before testing stopping_. Whichever way the two interleave, one side sees the other and the flow
// ends. A second call finds no pool and has nothing to join.
void AccountClient::shutdown() {
  stopping_.cancel();
  http_.abortAll();
  CancelOAuthFlow();
  std::unique_ptr<bridge::WorkerPool> pool;
  {
    // The pool is only taken out under the lock and joined after it, so a concurrent
    // startDeviceRegistration finds null instead of blocking for the join.
    std::lock_guard lock(backgroundMu_);
    pool.swap(background_);
  }
  pool.reset();  // joins the registration in progress, which the abort ends quickly
}

bool AccountClient::IsAuthenticated() { return secrets_.lookup(kSessionTokenKey).has_value(); }

// The HTTP status is left for the caller to judge. An empty token sends no Authorization header,
// and invalid UTF-8 in the body is replaced rather than making dump throw.
Result<platform::HttpResponse> AccountClient::postJson(const std::string& path, const Json& body,
                                                       const std::string& token, const CancelSignal* cancel) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = url(path);
  request.headers = {"Content-Type: application/json"};
  if (!token.empty()) request.headers.push_back(bearer(token));
  // Keys in alphabetical order: nlohmann::json keeps object members sorted.
  request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  return http_.send(request, cancel);
}

Status AccountClient::storeToken(const std::string& token) {
  if (auto stored = secrets_.store(kSessionTokenKey, token); !stored) {
    return fail("failed to store session token", stored.error());
  }
  return ok();
}

// The label only shapes error texts. The token must be stored before registration is queued,
// because registerDevice reads it from the store; if storing fails, the whole sign-in fails.
Result<AuthUser> AccountClient::passwordSignIn(const char* path, const char* label, const Json& body) {
  auto response = postJson(path, body);
  if (!response) return fail(std::string(label) + " request failed", response.error());
  if (response->status != 200) return std::unexpected(apiError(*response));
  auto answer = parseAuthResponse(response->body);
  if (!answer) return fail(std::string("failed to parse ") + label + " response", answer.error());
  if (auto stored = storeToken(answer->token); !stored) return std::unexpected(stored.error());
  startDeviceRegistration();
  return std::move(answer->user);
}

Result<AuthUser> AccountClient::Register(const std::string& email, const std::string& password,
                                         const std::string& name) {
  return passwordSignIn("/auth/register", "register", Json{{"email", email}, {"name", name}, {"password", password}});
}

Result<AuthUser> AccountClient::LoginWithPassword(const std::string& email, const std::string& password) {
  return passwordSignIn("/auth/login", "login", Json{{"email", email}, {"password", password}});
}

// Replaces the current flow and cancels the one it displaced, outside the lock. The displaced
// flow's own endFlow later finds a different flow_ and leaves it alone.
std::shared_ptr<AccountClient::Flow> AccountClient::beginFlow() {
  auto flow = std::make_shared<Flow>();
  std::shared_ptr<Flow> older;
  {
    std::lock_guard lock(flowMu_);
    older = std::exchange(flow_, flow);
  }
  if (older) older->signal.cancel();
  // A flow that starts while the client shuts down is over before it begins.
  if (stopping_.cancelled()) flow->signal.cancel();
  return flow;
}

void AccountClient::endFlow(const std::shared_ptr<Flow>& flow) {
  flow->signal.cancel();
  std::lock_guard lock(flowMu_);
  // If flow B has replaced flow A, A's late end must not clear B, or CancelOAuthFlow could no
  // longer reach it.
  if (flow_ == flow) flow_.reset();
}

void AccountClient::CancelOAuthFlow() {
  std::shared_ptr<Flow> flow;
  {
    std::lock_guard lock(flowMu_);
    // The copied pointer keeps the flow alive if endFlow drops it before the cancel below.
    flow = flow_;
  }
  if (flow) flow->signal.cancel();
}

Result<AuthUser> AccountClient::StartOAuthFlow(const std::string& provider) {
  auto flow = beginFlow();
  // Fixed before the first request, so a start request that takes 10 s of a 300 s lifetime leaves
  // 290 s for polling.
  const auto deadline = Clock::now() + options_.flowLifetime;
  // Runs endFlow on every return path below.
  struct EndFlow {
    AccountClient* self;
    std::shared_ptr<Flow> flow;
    ~EndFlow() { self->endFlow(flow); }
  } endFlow{this, flow};

  auto random = platform::randomBytes(kVerifierBytes);
  if (!random) return fail("failed to generate code verifier", random.error());
  const std::string verifier = base64UrlUnpadded(*random);
  // The hash covers the verifier's text, not the raw random bytes. Only the challenge is sent now;
  // the verifier follows with the polls.
  const std::string challenge = base64UrlUnpadded(platform::sha256(verifier));

  auto response = postJson("/auth/oauth/start", Json{{"code_challenge", challenge}, {"provider", provider}}, {},
                           &flow->signal);
  // Tested before the response, so a request cut off by a cancel reports the cancel and not a
  // request failure.
  if (flow->signal.cancelled()) return fail(kCancelled);
  if (!response) return fail("oauth start request failed", response.error());
  if (response->status != 200) return std::unexpected(apiError(*response));
  auto start = parseOAuthStartResponse(response->body);
  if (!start) return fail("failed to parse oauth start response", start.error());

  // The parser only checks that the address is a string, and a missing one arrives here empty.
  if (auto safe = platform::checkSecureAddress(start->authUrl); !safe) {
    return fail("failed to open browser", safe.error());
  }
  if (flow->signal.cancelled()) return fail(kCancelled);
  if (auto opened = options_.openBrowser(start->authUrl); !opened) {
    return fail("failed to open browser", opened.error());
  }
  // Runs on this thread before polling starts, so time spent in it counts against the deadline.
  if (options_.onAuthUrl) options_.onAuthUrl(start->authUrl);

  auto token = pollOAuthToken(*flow, start->state, verifier, deadline);
  if (!token) return std::unexpected(token.error());
  if (auto stored = storeToken(*token); !stored) return std::unexpected(stored.error());
  startDeviceRegistration();
  // The poll answer carries no user, so it is fetched with the token just stored. An error here
  // does not undo that storing.
  auto info = GetCurrentUser();
  if (!info) return std::unexpected(info.error());
  return std::move(info->user);
}

Result<std::string> AccountClient::pollOAuthToken(const Flow& flow, const std::string& state,
                                                  const std::string& verifier, Clock::time_point deadline) {
  platform::HttpRequest request;
  // The verifier binds the poll to this client's challenge; a service that does not know the
  // member ignores it.
  request.url = url("/auth/oauth/poll?state=" + percentEncode(state) + "&code_verifier=" + verifier);
  auto next = Clock::now() + options_.pollInterval;
  for (;;) {
    // With 1 s left and a 2 s interval, the wait ends at the deadline and no further request is
    // sent.
    if (flow.signal.waitUntil(std::min(next, deadline)) || Clock::now() >= deadline) return fail(kCancelled);
    // Counted from the previous slot, not from now, so the time a request takes does not stretch
    // the interval.
    next += options_.pollInterval;
    auto response = http_.send(request, &flow.signal);
    if (!response) continue;  // the service may be briefly unreachable; only the flow ends the wait
    // An unreadable answer, another status or an unusable token just leads to the next poll.
    auto answer = parseOAuthPollResponse(response->body);
    if (answer && answer->status == "complete" && isUsableToken(answer->token)) return answer->token;
  }
}

// Reads the token from the store on each call. Statuses other than 200 and 401 give an error but
// leave the token stored.
Result<UserInfo> AccountClient::GetCurrentUser() {
  auto token = secrets_.lookup(kSessionTokenKey);
  if (!token) return fail("not authenticated");
  platform::HttpRequest request;
  request.url = url("/user/me");
  request.headers = {bearer(*token)};
  auto response = http_.send(request);
  if (!response) return fail("failed to fetch user", response.error());
  if (response->status == 401) {
    // Only the token that was refused goes; a newer sign-in's token stays.
    if (auto current = secrets_.lookup(kSessionTokenKey); current && *current == *token) {
      static_cast<void>(secrets_.remove(kSessionTokenKey));
    }
    return fail("session expired");
  }
  if (response->status != 200) return std::unexpected(apiError(*response));
  auto info = parseUserInfo(response->body);
  if (!info) return fail("failed to parse user response", info.error());
  return info;
}

void AccountClient::Logout() {
  // Comes before the token check, so a sign-in still in progress is cancelled even when no token
  // is stored yet.
  CancelOAuthFlow();
  auto token = secrets_.lookup(kSessionTokenKey);
  if (!token) return;
  platform::HttpRequest request;
  request.method = "POST";
  request.url = url("/auth/logout");
  request.headers = {bearer(*token)};
  // The result is ignored so that the token is removed locally even if the service cannot be
  // reached.
  static_cast<void>(http_.send(request));
  static_cast<void>(secrets_.remove(kSessionTokenKey));
}

// Does nothing once shutdown has taken the pool. The task may hold this because the destructor
// joins the pool before the members go.
void AccountClient::startDeviceRegistration() {
  std::lock_guard lock(backgroundMu_);
  if (background_) background_->post([this] { registerDevice(); });
}

// Runs on the pool. A sign-out before it starts leaves no token and ends it quietly, and no
// failure here reaches the sign-in that queued it. Passing stopping_ lets shutdown cut the request
// short.
void AccountClient::registerDevice() {
  auto token = secrets_.lookup(kSessionTokenKey);
  if (!token) return;
  if (!options_.deviceId) return;
  auto id = options_.deviceId();
  if (!id) return;
  std::string name = options_.hostName ? options_.hostName() : std::string();
  static_cast<void>(postJson("/user/devices", Json{{"device_id", *id}, {"name", name}, {"platform", kPlatform}},
                             *token, &stopping_));
}

}  // namespace quillet::account
