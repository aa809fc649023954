// A model server for AI command-line tools in tests: speaks enough of the Anthropic Messages API
// on 127.0.0.1 (any free port) for the Claude CLI to hold a conversation. Every POST body is kept
// for the test to inspect; each answer is one streamed text reply. One thread accepts, one thread
// serves each connection; all are joined when the server goes away.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillet::testing {

// Plays the model's side of a conversation inside the test process. The accept loop hands a new
// connection to its own thread, where serve() cuts requests out of the byte stream and respond()
// records the messages posts and writes the answers. The test reads the records through requests()
// and userTexts() while those threads run, so mu_ guards them along with the thread list. Waiting
// for input goes through waitReadable(), which watches stop_, so the destructor can join the
// threads even while a client keeps an idle connection open.
class LoopbackModel {
 public:
  explicit LoopbackModel(std::string replyText = "loopback reply") : reply_(std::move(replyText)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // addr has port 0, so bind() lets the kernel pick a free port, and getsockname() writes the
    // chosen one back into addr.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("loopback model: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, because acceptLoop() uses the listener and the other members at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  // The order matters: with the acceptor joined, no new connection can be added while the list is
  // taken, and the listener is closed only when no thread polls it any more.
  ~LoopbackModel() {
    stop_ = true;
    acceptor_.join();
    std::vector<std::thread> conns;
    {
      // Only the swap is done under the lock. Joining under it would deadlock with a connection
      // thread waiting for mu_ in respond().
      std::lock_guard lock(mu_);
      conns.swap(connections_);
    }
    for (auto& t : conns) t.join();
    ::close(listener_);
  }
  LoopbackModel(const LoopbackModel&) = delete;
  LoopbackModel& operator=(const LoopbackModel&) = delete;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<nlohmann::json> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

  // The text blocks of every user turn of every request, in order.
  std::vector<std::string> userTexts() const {
    std::vector<std::string> out;
    // requests() returns a copy, so mu_ is not held during the walk. A client that resends its
    // history makes texts repeat: requests with user turns [A] and then [A, B] give A, A, B.
    for (const auto& req : requests()) {
      for (const auto& m : req.value("messages", nlohmann::json::array())) {
        if (m.value("role", "") != "user") continue;
        const auto& c = m["content"];
        // Content is either a plain string or an array of blocks; blocks of other types, such as
        // tool results, are passed over.
        if (c.is_string()) out.push_back(c.get<std::string>());
        if (!c.is_array()) continue;
        for (const auto& b : c) {
          if (b.value("type", "") == "text") out.push_back(b.value("text", ""));
        }
      }
    }
    return out;
  }

 private:
  // True once a read or accept has something to report, including a hang-up; false on stop or a
  // poll error. The 100 ms timeout bounds how long a stop can go unnoticed, and an interrupted
  // poll is simply repeated.
  static bool waitReadable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, 100);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
    return false;
  }

  void acceptLoop() {
    while (waitReadable(listener_, stop_)) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mu_);
      connections_.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
      });
    }
  }

  // Serves requests on one connection until the client closes it, a send fails or the server
  // stops. `in` may hold part of a request or the start of the next one, so bytes are removed only
  // after a full request was cut out.
  void serve(int fd) {
    std::string in;
    for (;;) {
      auto headerEnd = in.find("\r\n\r\n");
      if (headerEnd == std::string::npos) {
        if (!readMore(fd, in)) return;
        continue;
      }
      std::string head = in.substr(0, headerEnd);
      size_t length = 0;
      // The leading line break ties the match to the start of a header line. With neither spelling
      // present, length stays 0 and the body is empty.
      for (const char* key : {"\r\ncontent-length:", "\r\nContent-Length:"}) {
        auto pos = head.find(key);
        if (pos != std::string::npos) length = std::stoul(head.substr(pos + std::strlen(key)));
      }
      // The 4 is the blank line's "\r\n\r\n". With headerEnd 120 and length 50, the body starts at
      // 124 and the loop reads until 174 bytes are there.
      while (in.size() < headerEnd + 4 + length) {
        if (!readMore(fd, in)) return;
      }
      std::string body = in.substr(headerEnd + 4, length);
      in.erase(0, headerEnd + 4 + length);
      if (!respond(fd, head, body)) return;
    }
  }

  bool readMore(int fd, std::string& in) {
    if (!waitReadable(fd, stop_)) return false;
    char buf[65536];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    in.append(buf, static_cast<size_t>(n));
    return true;
  }

  static bool sendAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
      // into an error return, where SIGPIPE would end the test process.
      ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  bool respond(int fd, const std::string& head, const std::string& body) {
    const bool post = head.starts_with("POST ");
    const bool messages = post && head.find(" /v1/messages") != std::string::npos;
    // Other requests get an empty JSON object and are not recorded. A HEAD answer must carry no
    // body, or the client would read it as the start of the next response.
    if (!messages) {
      const std::string empty = head.starts_with("HEAD ") ? "" : "{}";
      return sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(empty.size()) + "\r\n\r\n" + empty);
    }
    auto req = nlohmann::json::parse(body, nullptr, false);
    // A body that is not JSON is recorded as {}, which keeps the value() lookups below from
    // throwing.
    if (req.is_discarded()) req = nlohmann::json::object();
    {
      // Recorded before answering, so a test that has seen the reply also finds its request.
      std::lock_guard lock(mu_);
      requests_.push_back(req);
    }
    const std::string model = req.value("model", "loopback");
    nlohmann::json message = {{"id", "msg_loopback"}, {"type", "message"}, {"role", "assistant"},
                              {"model", model}, {"stop_reason", nullptr}, {"stop_sequence", nullptr},
                              {"usage", {{"input_tokens", 1}, {"output_tokens", 1}}}};
    if (!req.value("stream", false)) {
      message["content"] = {{{"type", "text"}, {"text", reply_}}};
      message["stop_reason"] = "end_turn";
      std::string out = message.dump();
      return sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(out.size()) + "\r\n\r\n" + out);
    }
    // The opening message has empty content and a null stop_reason; the text follows in the delta
    // event and "end_turn" in message_delta.
    message["content"] = nlohmann::json::array();
    std::string sse;
    auto event = [&](const char* name, const nlohmann::json& data) {
      sse += std::string("event: ") + name + "\ndata: " + data.dump() + "\n\n";
    };
    event("message_start", {{"type", "message_start"}, {"message", message}});
    event("content_block_start", {{"type", "content_block_start"}, {"index", 0},
                                  {"content_block", {{"type", "text"}, {"text", ""}}}});
    event("content_block_delta", {{"type", "content_block_delta"}, {"index", 0},
                                  {"delta", {{"type", "text_delta"}, {"text", reply_}}}});
    event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
    event("message_delta", {{"type", "message_delta"},
                            {"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                            {"usage", {{"output_tokens", 2}}}});
    event("message_stop", {{"type", "message_stop"}});
    // The stream is built whole, so its length is known and the connection can stay open for
    // another request.
    return sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
                           std::to_string(sse.size()) + "\r\n\r\n" + sse);
  }

  std::string reply_;
  int listener_ = -1;
  uint16_t port_ = 0;
  // Read by the threads without mu_, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  // Guards connections_ and requests_.
  mutable std::mutex mu_;
  std::vector<std::thread> connections_;
  std::vector<nlohmann::json> requests_;
};

}  // namespace quillet::testing
