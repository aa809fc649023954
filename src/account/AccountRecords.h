// The account service's records, read strictly from its JSON answers (a member of the wrong type
// is an error; missing or null members keep their zero value; unknown members are ignored) and
// written to the page with the service's own snake-case keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace quillet::account {

struct AuthUser {
  std::string id;
  std::string email;
  std::string name;
  bool emailVerified = false;
  int64_t planId = 0;
  std::string createdAt;
};

struct AuthPlan {
  int64_t id = 0;
  std::string name;
  int64_t priceCents = 0;
  std::optional<int64_t> storageLimitGb;
};

struct AuthStorage {
  int64_t bytesStored = 0;
  std::optional<std::string> lastCheckedAt;
};

struct UserInfo {
  AuthUser user;
  std::optional<AuthPlan> plan;
  std::optional<AuthStorage> storage;
};

// Answer to registration and password sign-in.
struct AuthResponse {
  std::string token;
  AuthUser user;
};

struct OAuthStartResponse {
  std::string authUrl;
  std::string state;
};

struct OAuthPollResponse {
  std::string status;
  std::string token;
};

// Each fails with a short cause ("invalid JSON", "user.email: expected a string",
// "invalid token"); the caller adds its context.
Result<AuthResponse> parseAuthResponse(const std::string& body);
Result<OAuthStartResponse> parseOAuthStartResponse(const std::string& body);
Result<OAuthPollResponse> parseOAuthPollResponse(const std::string& body);
Result<UserInfo> parseUserInfo(const std::string& body);

// The service's error object's non-empty "error" text, if the body is one.
std::optional<std::string> apiErrorText(const std::string& body);

// A token we are willing to store and send: non-empty, visible ASCII only (no space, no control
// character, so it can never break out of the Authorization header).
bool isUsableToken(std::string_view token);

void to_json(nlohmann::json& j, const AuthUser& u);
void to_json(nlohmann::json& j, const AuthPlan& p);
void to_json(nlohmann::json& j, const AuthStorage& s);
void to_json(nlohmann::json& j, const UserInfo& info);

}  // namespace quillet::account
