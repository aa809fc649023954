// A loopback stand-in for a Responses API model (POST /v1/responses, answered as server-sent
// events), enough for the Codex CLI to hold a conversation: text, a shell command call, a
// patch call, an HTTP error, or a stream held open until the client goes away. Listens on
// 127.0.0.1 only. Each request is answered by the test's `Reply` function, which sees the
// request body and whether it carries a tool's result.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillet::testing {

// Answers Codex requests with whatever the test's function decides. A worker thread reads one
// request from its connection, stores the body, calls the function and turns the returned
// ModelReply into an HTTP error or a series of events, after which the connection is closed. The
// bodies and the worker list are shared between threads under mu_. Shutdown relies on stopping_
// being set before the listener is shut down, since both the accept loop and the waiting reads
// check it.
struct ModelReply {
  enum class Kind { Text, Command, Patch, HttpError, Hold };
  Kind kind = Kind::Text;
  std::string payload;  // the text, the command line, the patch, or the error message
};

class ResponsesModelServer {
 public:
  using ReplyFn = std::function<ModelReply(const nlohmann::json& body, bool hasToolResult)>;

  // Port 0 in addr asks the kernel for a free port, which getsockname() reads back. The accept
  // thread starts only once the port is known.
  explicit ResponsesModelServer(ReplyFn reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("model server: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  // Shutting the listener down wakes the blocked accept4(), which then sees stopping_ and returns.
  // Once the acceptor is joined, workers_ no longer changes, so it is walked without mu_; holding
  // it would block a worker that still has to store its body. A reply function that never returns
  // would hang the join.
  ~ResponsesModelServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (auto& t : workers_) t.join();
    ::close(listener_);
  }
  ResponsesModelServer(const ResponsesModelServer&) = delete;
  ResponsesModelServer& operator=(const ResponsesModelServer&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
  // Counts the posts to /v1/responses, including ones whose reply is still being made; requests
  // answered with 404 are not counted.
  size_t requestCount() const {
    std::lock_guard lock(mu_);
    return bodies_.size();
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
      });
    }
  }

  // Waits for readable data, giving up when the server stops.
  bool readSome(int fd, std::string& into) {
    char buf[65536];
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      // A timeout or an interrupted poll only leads to another look at stopping_, so a stop is
      // noticed within about 100 ms.
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      // End of input and read errors both end the connection.
      if (n <= 0) return false;
      into.append(buf, static_cast<size_t>(n));
      return true;
    }
    return false;
  }

  static void sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      // A client that hung up is no error here: the rest is dropped, and serve() closes the
      // connection either way.
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  static std::string event(const std::string& type, nlohmann::json data) {
    // The type stands both on the event line and inside the data; `data` is a copy, so the
    // caller's value stays as it was.
    data["type"] = type;
    return "event: " + type + "\ndata: " + data.dump() + "\n\n";
  }

  void serve(int fd) {
    std::string in;
    size_t headerEnd;
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
      if (!readSome(fd, in)) return;
    }
    std::string head = in.substr(0, headerEnd);
    // Lower-casing the head makes the header name match in any capitalisation; the request line
    // changes too, hence "post" below.
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t length = 0;
    // 15 is the length of "content-length:"; stoul skips the space after it and stops at the
    // line's end.
    if (auto at = head.find("content-length:"); at != std::string::npos) length = std::stoul(head.substr(at + 15));
    while (in.size() < headerEnd + 4 + length) {
      if (!readSome(fd, in)) return;
    }
    if (!head.starts_with("post /v1/responses")) {
      sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    // A body that does not parse gives a discarded value instead of an exception. It is still
    // stored and passed to the reply function, with toolResult false.
    const auto body = nlohmann::json::parse(in.substr(headerEnd + 4, length), nullptr, false);
    bool toolResult = false;
    // Only the last input item decides. A history ending in function_call_output gives true; the
    // same history followed by a new user message gives false, so old tool results do not count
    // again.
    if (body.is_object() && body.contains("input") && body["input"].is_array() && !body["input"].empty()) {
      const std::string last = body["input"].back().value("type", "");
      toolResult = last == "function_call_output" || last == "custom_tool_call_output";
    }
    int index;
    {
      // Taking the index and storing the body under one lock keeps ids unique: the first request
      // gets resp_0, the next resp_1.
      std::lock_guard lock(mu_);
      index = static_cast<int>(bodies_.size());
      bodies_.push_back(body);
    }
    // Called without mu_, so the function may use requestCount(), which already includes this
    // request. Workers can call it at the same time, so state it shares needs its own protection.
    const ModelReply reply = reply_(body, toolResult);
    if (reply.kind == ModelReply::Kind::HttpError) {
      const std::string error =
          nlohmann::json{{"error", {{"message", reply.payload}, {"type", "invalid_request_error"}, {"code", "model_not_found"}}}}.dump();
      sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(error.size()) + "\r\nConnection: close\r\n\r\n" + error);
      return;
    }
    const std::string id = "resp_" + std::to_string(index);
    // No Content-Length is sent: closing the connection marks the end of the body, which also lets
    // Hold leave the stream open.
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
    out += event("response.created", {{"response", {{"id", id}}}});
    if (reply.kind == ModelReply::Kind::Hold) {
      sendAll(fd, out);
      // Held until the client hangs up or the test ends.
      std::string ignored;
      while (readSome(fd, ignored)) {
      }
      return;
    }
    // The finished item is sent for all three remaining kinds; only text is announced and streamed
    // as a delta first.
    nlohmann::json item;
    if (reply.kind == ModelReply::Kind::Text) {
      const std::string msg = "msg_" + std::to_string(index);
      out += event("response.output_item.added",
                   {{"output_index", 0}, {"item", {{"type", "message"}, {"id", msg}, {"role", "assistant"}, {"content", nlohmann::json::array()}}}});
      out += event("response.output_text.delta", {{"item_id", msg}, {"output_index", 0}, {"content_index", 0}, {"delta", reply.payload}});
      item = {{"type", "message"}, {"id", msg}, {"role", "assistant"},
              {"content", nlohmann::json::array({{{"type", "output_text"}, {"text", reply.payload}}})}};
    } else if (reply.kind == ModelReply::Kind::Command) {
      // The arguments are JSON inside a string, so the payload ls becomes the text {"cmd":"ls"}. A
      // patch is passed as plain text instead.
      item = {{"type", "function_call"}, {"id", "fc_" + std::to_string(index)}, {"call_id", "call_" + std::to_string(index)},
              {"name", "exec_command"}, {"arguments", nlohmann::json{{"cmd", reply.payload}}.dump()}};
    } else {
      item = {{"type", "custom_tool_call"}, {"id", "ctc_" + std::to_string(index)}, {"call_id", "call_" + std::to_string(index)},
              {"name", "apply_patch"}, {"input", reply.payload}};
    }
    out += event("response.output_item.done", {{"output_index", 0}, {"item", item}});
    out += event("response.completed",
                 {{"response", {{"id", id}, {"usage", {{"input_tokens", 10}, {"output_tokens", 5}, {"total_tokens", 15}}}}}});
    sendAll(fd, out);
  }

  ReplyFn reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  // Guards bodies_ and workers_.
  mutable std::mutex mu_;
  std::vector<nlohmann::json> bodies_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace quillet::testing
