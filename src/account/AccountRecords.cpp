/*
 * Decodes the account service's JSON answers into records and encodes records for the page. Each
 * parser checks the top level, pulls members through a Reader that remembers its first error, and
 * asks for the verdict once at the end, so single reads need no error branch. A nested object gets
 * its own Reader with a longer path, and its error is handed up to the parent.
 */
#include "account/AccountRecords.h"

namespace quillet::account {

namespace {

using Json = nlohmann::json;

// Reads members of one JSON object; the first type mismatch is kept as the error.
class Reader {
 public:
  // Holds the object by reference, so the parsed JSON must outlive the Reader. The path is the
  // prefix for error texts, empty at the top level.
  Reader(const Json& object, std::string path) : object_(object), path_(std::move(path)) {}

  // Returns null for an absent member, a null member and a non-object alike, which is how a null
  // body decodes to defaults.
  const Json* member(const char* key) {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  void text(const char* key, std::string& out) {
    if (const Json* v = member(key)) {
      if (v->is_string()) out = v->get<std::string>(); else mismatch(key, "a string");
    }
  }
  // Absent or null leaves the optional unset, which stays distinct from an empty string.
  void optionalText(const char* key, std::optional<std::string>& out) {
    if (const Json* v = member(key)) {
      if (v->is_string()) out = v->get<std::string>(); else mismatch(key, "a string");
    }
  }
  void flag(const char* key, bool& out) {
    if (const Json* v = member(key)) {
      if (v->is_boolean()) out = v->get<bool>(); else mismatch(key, "a boolean");
    }
  }
  // Goes through a temporary so that out keeps its default when the member is absent or mistyped.
  void integer(const char* key, int64_t& out) {
    std::optional<int64_t> v;
    optionalInteger(key, v);
    if (v) out = *v;
  }
  void optionalInteger(const char* key, std::optional<int64_t>& out) {
    const Json* v = member(key);
    if (!v) return;
    // Fractional types such as 5.0 are refused. The unsigned test stops wraparound:
    // 9223372036854775807 passes, while 9223372036854775808 would turn negative in int64_t and is
    // a mismatch instead.
    if (v->is_number_integer() && !(v->is_number_unsigned() && v->get<uint64_t>() > INT64_MAX)) {
      out = v->get<int64_t>();
    } else {
      mismatch(key, "an integer");
    }
  }

  // Key "email" under path "user" gives "user.email"; at the top level it is just "email".
  std::string path(const char* key) const { return path_.empty() ? key : path_ + "." + key; }
  void fail(std::string message) {
    // Later errors are dropped, so the text names the first bad member in reading order, not in
    // the body's order.
    if (error_.empty()) error_ = std::move(message);
  }
  const std::string& error() const { return error_; }

 private:
  void mismatch(const char* key, const char* expected) { fail(path(key) + ": expected " + expected); }

  const Json& object_;
  std::string path_;
  std::string error_;
};

// The top level must be an object (or null, which decodes to the zero record).
Result<Json> parseObject(const std::string& body) {
  // With exceptions turned off, bad input yields a discarded value instead of a throw.
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded()) return fail("invalid JSON");
  if (!j.is_object() && !j.is_null()) return fail("expected a JSON object");
  return j;
}

// Checks that a nested member is an object or absent/null.
bool nestedObject(Reader& parent, const char* key, const Json*& out) {
  // True with out still null means the member is absent, so callers test both.
  out = parent.member(key);
  if (out && !out->is_object()) {
    parent.fail(parent.path(key) + ": expected an object");
    return false;
  }
  return true;
}

// A missing user is no error and leaves the defaults in place.
void readUser(Reader& parent, const char* key, AuthUser& user) {
  const Json* j = nullptr;
  if (!nestedObject(parent, key, j) || !j) return;
  Reader r(*j, parent.path(key));
  r.text("id", user.id);
  r.text("email", user.email);
  r.text("name", user.name);
  r.flag("email_verified", user.emailVerified);
  r.integer("plan_id", user.planId);
  r.text("created_at", user.createdAt);
  // The nested error already carries its full path, so it is passed up unchanged.
  if (!r.error().empty()) parent.fail(r.error());
}

Status finish(const Reader& r) {
  if (!r.error().empty()) return fail(r.error());
  return ok();
}

}  // namespace

// The accepted range runs from '!' to '~', which shuts out space (0x20), DEL (0x7f) and every byte
// of a non-ASCII UTF-8 character.
bool isUsableToken(std::string_view token) {
  if (token.empty()) return false;
  for (unsigned char c : token) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

// Type errors are reported before the token is judged. A body of null or {} reads without error
// but then fails with "invalid token", since the token stayed empty.
Result<AuthResponse> parseAuthResponse(const std::string& body) {
  auto j = parseObject(body);
  if (!j) return std::unexpected(j.error());
  AuthResponse out;
  Reader r(*j, "");
  r.text("token", out.token);
  readUser(r, "user", out.user);
  if (auto done = finish(r); !done) return std::unexpected(done.error());
  if (!isUsableToken(out.token)) return fail("invalid token");
  return out;
}

// Only types are checked; a missing auth_url or state comes back as an empty string.
Result<OAuthStartResponse> parseOAuthStartResponse(const std::string& body) {
  auto j = parseObject(body);
  if (!j) return std::unexpected(j.error());
  OAuthStartResponse out;
  Reader r(*j, "");
  r.text("auth_url", out.authUrl);
  r.text("state", out.state);
  if (auto done = finish(r); !done) return std::unexpected(done.error());
  return out;
}

// The token is not judged here, because an answer with no token must still parse; the polling loop
// checks status and token together.
Result<OAuthPollResponse> parseOAuthPollResponse(const std::string& body) {
  auto j = parseObject(body);
  if (!j) return std::unexpected(j.error());
  OAuthPollResponse out;
  Reader r(*j, "");
  r.text("status", out.status);
  r.text("token", out.token);
  if (auto done = finish(r); !done) return std::unexpected(done.error());
  return out;
}

// Plan and storage depend on presence: "plan": null leaves the plan unset, while "plan": {} gives
// a plan with zero values.
Result<UserInfo> parseUserInfo(const std::string& body) {
  auto j = parseObject(body);
  if (!j) return std::unexpected(j.error());
  UserInfo out;
  Reader r(*j, "");
  readUser(r, "user", out.user);
  const Json* plan = nullptr;
  if (nestedObject(r, "plan", plan) && plan) {
    Reader p(*plan, "plan");
    AuthPlan value;
    p.integer("id", value.id);
    p.text("name", value.name);
    p.integer("price_cents", value.priceCents);
    p.optionalInteger("storage_limit_gb", value.storageLimitGb);
    if (!p.error().empty()) r.fail(p.error());
    // Set even after a mismatch, which does no harm because finish below then rejects the whole
    // record.
    out.plan = std::move(value);
  }
  const Json* storage = nullptr;
  if (nestedObject(r, "storage", storage) && storage) {
    Reader s(*storage, "storage");
    AuthStorage value;
    s.integer("bytes_stored", value.bytesStored);
    s.optionalText("last_checked_at", value.lastCheckedAt);
    if (!s.error().empty()) r.fail(s.error());
    out.storage = std::move(value);
  }
  if (auto done = finish(r); !done) return std::unexpected(done.error());
  return out;
}

// Accepts any body, including one that is not JSON; the empty result makes apiError fall back to
// the status code.
std::optional<std::string> apiErrorText(const std::string& body) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto it = j.find("error");
  if (it == j.end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  if (text.empty()) return std::nullopt;
  return text;
}

// The JSON library finds these overloads by argument type when a record is converted. The keys
// match those readUser reads, so a record survives a round trip.
void to_json(nlohmann::json& j, const AuthUser& u) {
  j = Json{{"id", u.id},           {"email", u.email},   {"name", u.name},
           {"email_verified", u.emailVerified}, {"plan_id", u.planId}, {"created_at", u.createdAt}};
}

void to_json(nlohmann::json& j, const AuthPlan& p) {
  j = Json{{"id", p.id}, {"name", p.name}, {"price_cents", p.priceCents}};
  // An unset limit is written as null rather than left out, so the page can count on the key being
  // there.
  j["storage_limit_gb"] = p.storageLimitGb ? Json(*p.storageLimitGb) : Json(nullptr);
}

void to_json(nlohmann::json& j, const AuthStorage& s) {
  j = Json{{"bytes_stored", s.bytesStored}};
  j["last_checked_at"] = s.lastCheckedAt ? Json(*s.lastCheckedAt) : Json(nullptr);
}

// Converting the members calls the overloads above; an unset plan or storage becomes null under
// its key.
void to_json(nlohmann::json& j, const UserInfo& info) {
  j = Json::object();
  j["user"] = info.user;
  j["plan"] = info.plan ? Json(*info.plan) : Json(nullptr);
  j["storage"] = info.storage ? Json(*info.storage) : Json(nullptr);
}

}  // namespace quillet::account
