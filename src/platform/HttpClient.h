// HTTPS requests over libcurl, each abortable from another thread.
//
// Only https addresses are accepted, plus plain http to a loopback host (local test services);
// redirects are followed to https addresses only and never carry the Authorization header to
// another host. Every request has a connect time-out and a stall limit (aborted when no byte
// moves for that long), so a silent peer cannot hold a caller forever.
//
// Ends: abortAll() makes every request in flight fail within about a tenth of a second and every
// later one fail at once; the destructor does not wait for anything.
//
// Error texts: "insecure address refused", "invalid address", "request cancelled",
// "response too large", or libcurl's own description of a transport failure. Header values and
// bodies never appear in them.
//
// Thread rule: any thread, several requests at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/CancelSignal.h"
#include "core/Result.h"

namespace quillet::platform {

struct HttpOptions {
  std::string caFile;  // trusted certificates (PEM); "" for the system's store
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::seconds stallLimit{30};
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent when not empty, or always for POST
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Whether `url` may be requested: https, or http to a loopback host.
// Errors: "invalid address", "insecure address refused".
Status checkSecureAddress(const std::string& url);

// A streamed answer: begin() once with the status and the declared length (-1 when none), before
// any piece; then piece() for each part of the body as it arrives (at most a few tens of KB each).
// An error from either stops the transfer and becomes receive()'s error.
struct HttpBodyReceiver {
  std::function<Status(long status, int64_t contentLength)> begin;
  std::function<Status(std::string_view piece)> piece;
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options);

  // Sends the request; `cancel` (optional) aborts it when cancelled. Any HTTP status is a
  // response; only transport failures are errors.
  Result<HttpResponse> send(const HttpRequest& request, const CancelSignal* cancel = nullptr) const;

  // Streams the answer to `receiver` instead of holding it in memory (downloads of any size).
  // Errors: the receiver's own, or those of send().
  Status receive(const HttpRequest& request, const HttpBodyReceiver& receiver,
                 const CancelSignal* cancel = nullptr) const;

  void abortAll() { aborted_.store(true); }

 private:
  using PieceWriter = std::function<bool(std::string_view piece)>;
  // Runs the transfer, handing body pieces to `write`; the final status, or a transport error.
  // `handle` (optional) receives the transfer's handle for the writer's use.
  Result<long> perform(const HttpRequest& request, PieceWriter& write, const CancelSignal* cancel,
                       void** handle = nullptr) const;

  HttpOptions options_;
  std::atomic<bool> aborted_{false};
};

}  // namespace quillet::platform
