/*
 * Runs each HTTP request on its own libcurl easy handle, driven by a private multi handle so that
 * the loop can check for cancellation between steps. send() and receive() both go through
 * perform() and differ only in the writer they give it: one collects the body up to a limit, the
 * other forwards pieces to the caller's receiver. perform() checks the address before it creates
 * any handle. The client's shared state is its options and an abort flag that stays set once
 * raised.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>

#include "core/Strings.h"

namespace quillet::platform {

namespace {

// Answers beyond this are refused rather than held in memory; the services we talk to send
// small JSON records.
constexpr size_t kMaxResponseBytes = 4 * 1024 * 1024;
// How often a running request looks at its cancel flags.
constexpr int kPollMillis = 100;
constexpr long kMaxRedirects = 5;

struct EasyCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlCleanup {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};

// A multi handle with its one easy handle attached, detached again before either goes.
class Transfer {
 public:
  // If curl_multi_init fails, `multi_` stays null; perform() tests for that, and the destructor
  // then has nothing to detach.
  explicit Transfer(CURL* easy) : easy_(easy), multi_(curl_multi_init()) {
    if (multi_) curl_multi_add_handle(multi_, easy_);
  }
  ~Transfer() {
    if (multi_) {
      curl_multi_remove_handle(multi_, easy_);
      curl_multi_cleanup(multi_);
    }
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  CURLM* multi() const { return multi_; }

 private:
  CURL* easy_;
  CURLM* multi_;
};

// Both the constructor and checkSecureAddress() call this, since the latter is usable without a
// client. call_once keeps concurrent first calls from initialising libcurl twice.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where a transfer's body pieces go; returning false stops the transfer.
using BodyWriter = std::function<bool(std::string_view piece)>;

// The C callback libcurl calls with body data; `user` is the BodyWriter set as CURLOPT_WRITEDATA.
// Returning 0 for a non-empty piece makes libcurl end the transfer with CURLE_WRITE_ERROR.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
  size_t n = size * count;
  return (*static_cast<BodyWriter*>(user))(std::string_view(data, n)) ? n : 0;
}

bool isLoopbackHost(std::string_view host) {
  std::string h = toLower(host);
  if (h == "localhost" || h == "[::1]" || h == "::1") return true;
  return h.starts_with("127.") && h.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

Status checkSecureAddress(const std::string& url) {
  globalInit();
  // Any other scheme is refused as such, even one this libcurl cannot parse (file:, ftp:).
  if (size_t colon = url.find("://"); colon != std::string::npos) {
    std::string scheme = toLower(std::string_view(url).substr(0, colon));
    if (scheme != "https" && scheme != "http") return fail("insecure address refused");
  }
  // With flags 0 libcurl guesses no scheme, so "example.com/x" fails to parse and is an invalid
  // address.
  std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return fail("invalid address");
  }
  char* rawScheme = nullptr;
  char* rawHost = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &rawScheme, 0);
  // Strings from curl_url_get belong to the caller and must go back through curl_free, so each is
  // wrapped at once.
  std::unique_ptr<char, CurlFree> scheme(rawScheme);
  curl_url_get(parsed.get(), CURLUPART_HOST, &rawHost, 0);
  std::unique_ptr<char, CurlFree> host(rawHost);
  if (!scheme) return fail("invalid address");
  std::string s = toLower(scheme.get());
  if (s != "https" && s != "http") return fail("insecure address refused");
  if (!host || !*host) return fail("invalid address");
  if (s == "https") return ok();
  if (s == "http" && isLoopbackHost(host.get())) return ok();
  return fail("insecure address refused");
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) { globalInit(); }

Result<HttpResponse> HttpClient::send(const HttpRequest& request, const CancelSignal* cancel) const {
  std::string body;
  bool tooLarge = false;
  PieceWriter write = [&](std::string_view piece) {
    // The check comes before the append, so the body never grows past the limit; exactly 4194304
    // bytes are still accepted.
    if (body.size() + piece.size() > kMaxResponseBytes) {
      tooLarge = true;
      return false;
    }
    body.append(piece);
    return true;
  };
  auto status = perform(request, write, cancel);
  // Tested before `status`, because perform() reports a refused piece only as a transfer stopped
  // by its receiver.
  if (tooLarge) return fail("response too large");
  if (!status) return std::unexpected(status.error());
  return HttpResponse{*status, std::move(body)};
}

Status HttpClient::receive(const HttpRequest& request, const HttpBodyReceiver& receiver,
                           const CancelSignal* cancel) const {
  // perform() stores the easy handle here before the transfer starts, so the writer can ask it for
  // the status and length when the first piece arrives.
  void* current = nullptr;
  bool begun = false;
  // Keeps the receiver's own error, since the writer can pass only true or false through libcurl.
  Status stopped = ok();
  auto begin = [&](long status, int64_t length) {
    begun = true;
    stopped = receiver.begin(status, length);
    return stopped.has_value();
  };
  PieceWriter write = [&](std::string_view piece) {
    if (!begun) {
      long status = 0;
      curl_off_t length = -1;
      curl_easy_getinfo(static_cast<CURL*>(current), CURLINFO_RESPONSE_CODE, &status);
      curl_easy_getinfo(static_cast<CURL*>(current), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (!begin(status, static_cast<int64_t>(length))) return false;
    }
    stopped = receiver.piece(piece);
    return stopped.has_value();
  };
  auto status = perform(request, write, cancel, &current);
  // The receiver's error goes first; perform() would describe the same stop in general terms.
  if (!stopped) return stopped;
  if (!status) return std::unexpected(status.error());
  // An answer without a body never reached the writer.
  if (!begun && !begin(*status, -1)) return stopped;
  return ok();
}

Result<long> HttpClient::perform(const HttpRequest& request, PieceWriter& write, const CancelSignal* cancel,
                                 void** handle) const {
  if (auto allowed = checkSecureAddress(request.url); !allowed) return std::unexpected(allowed.error());
  // Combines the client-wide abort with this request's own signal. It is checked once before any
  // work and again on each round of the loop.
  auto stopped = [&] { return aborted_.load() || (cancel && cancel->cancelled()); };
  if (stopped()) return fail("request cancelled");

  std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (!easy) return fail("cannot start a request");
  CURL* h = easy.get();
  std::unique_ptr<curl_slist, SlistFree> headers;
  auto addHeader = [&headers](const char* line) {
    // On failure curl_slist_append returns null and leaves the old list intact, still owned by
    // `headers`.
    curl_slist* grown = curl_slist_append(headers.get(), line);
    if (!grown) return false;
    // The grown list usually has the same head as the old one, so ownership is released first; a
    // plain reset would free the list just extended.
    static_cast<void>(headers.release());
    headers.reset(grown);
    return true;
  };
  for (const auto& line : request.headers) {
    if (!addHeader(line.c_str())) return fail("cannot start a request");
  }
  // libcurl adds "Expect: 100-continue" to larger POSTs; the services answer at once anyway.
  if (!addHeader("Expect:")) return fail("cannot start a request");

  if (handle) *handle = h;
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for timeouts, which would affect the whole process when
  // requests run on several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Stricter than the first address: a request that starts on a loopback http service can be
  // redirected only to https.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.caFile.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
  // Together with the next option this aborts a transfer that stays below 1 byte per second for
  // the whole stall limit, 30 seconds by default. A slow but moving download goes on.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stallLimit.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &write);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str());
    // The explicit size lets a body with null bytes go out whole; libcurl would otherwise measure
    // it with strlen. POSTFIELDS does not copy, so `request.body` must stay unchanged until the
    // transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  // Declared after `easy`, so it is destroyed first and detaches the handle before
  // curl_easy_cleanup runs.
  Transfer transfer(h);
  if (!transfer.multi()) return fail("cannot start a request");
  int running = 1;
  while (true) {
    if (curl_multi_perform(transfer.multi(), &running) != CURLM_OK) return fail("request failed");
    if (running == 0) break;
    if (stopped()) return fail("request cancelled");
    // Sleeps until there is socket activity or 100 ms have passed, which bounds how long a
    // cancellation goes unnoticed while idle.
    curl_multi_poll(transfer.multi(), nullptr, 0, kPollMillis, nullptr);
  }
  CURLcode code = CURLE_OK;
  int left = 0;
  // The multi handle reports the transfer's outcome as a message; curl_multi_perform returning
  // CURLM_OK says nothing about whether the request itself succeeded.
  while (CURLMsg* msg = curl_multi_info_read(transfer.multi(), &left)) {
    if (msg->msg == CURLMSG_DONE) code = msg->data.result;
  }
  if (code == CURLE_WRITE_ERROR) return fail("request stopped by its receiver");
  if (code != CURLE_OK) {
    // libcurl does not fill the error buffer for every failure, so an empty one falls back to the
    // general text for the code.
    return fail(errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code)));
  }
  long status = 0;
  // Gives the final answer's status after redirects; 404 or 500 is returned as a value, not as an
  // error.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace quillet::platform
