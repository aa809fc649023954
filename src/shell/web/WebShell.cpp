#include "shell/web/WebShell.h"

#include <boost/asio.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

#include "assets/ContentSecurityPolicy.h"
#include "assets/EmbeddedTree.h"
#include "assets/MimeType.h"
#include "bridge/Bridge.h"
#include "core/Encoding.h"
#include "platform/Random.h"
#include "shell/web/RequestGuard.h"

namespace quillet::web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Errors come back as values, never as exceptions out of the loop.
auto asValue(beast::error_code& ec) { return net::redirect_error(net::use_awaitable, ec); }

// Calls and acks from the page are small; a paste into a terminal is the largest thing sent.
constexpr size_t kMaxIncomingMessage = 16 * 1024 * 1024;
constexpr auto kHttpTimeout = std::chrono::seconds(30);

struct WsConnection {
  explicit WsConnection(beast::tcp_stream&& s) : ws(std::move(s)) {}
  websocket::stream<beast::tcp_stream> ws;
  std::deque<std::string> writes;  // deliveries waiting for the socket
  bool writing = false;
  bool closed = false;
};

}  // namespace

class WebShell::Impl {
 public:
  Impl(const bridge::Registry& registry, Options options)
      : options_(options),
        bridge_(registry, options.watermark ? options.watermark : bridge::Outbox::kDefaultWatermark,
                options.maxDelivery, bridge::Outbox::Format::Binary),
        acceptor_(io_) {}

  ~Impl() {
    // The bridge's workers may still post wakeups; stop them before the loop's state goes.
    bridge_.outbox().close();
  }

  Status listen() {
    auto bytes = platform::randomBytes(32);
    if (!bytes) return fail("browser shell", bytes.error());
    token_ = base64UrlUnpadded(*bytes);
    beast::error_code ec;
    tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), options_.port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return fail("listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + ec.message());
    port_ = acceptor_.local_endpoint().port();
    policy_ = assets::contentSecurityPolicy("ws://127.0.0.1:" + std::to_string(port_));
    bridge_.outbox().setWakeup([this] { net::post(io_, [this] { drain(); }); });
    return ok();
  }

  uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_; }

  void run() {
    bridge_.outbox().setLoopThread(std::this_thread::get_id());
    net::co_spawn(io_, acceptLoop(), net::detached);
    // Ctrl-C and a polite kill end the loop the way quitting the window does. asio catches the
    // signals without blocking them, so children never inherit a changed signal mask.
    net::signal_set stopSignals(io_, SIGINT, SIGTERM);
    stopSignals.async_wait([this](const beast::error_code& ec, int) {
      if (!ec) quit();
    });
    io_.run();
    bridge_.outbox().close();
  }

  void quit() {
    net::post(io_, [this] {
      beast::error_code ec;
      acceptor_.close(ec);
      io_.stop();
    });
  }

  bridge::Bridge& bridge() { return bridge_; }

 private:
  net::awaitable<void> acceptLoop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor_.async_accept(asValue(ec));
      if (ec) {
        if (ec == net::error::operation_aborted) co_return;
        continue;
      }
      net::co_spawn(io_, serve(std::move(socket)), net::detached);
    }
  }

  net::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(64 * 1024);
      stream.expires_after(kHttpTimeout);
      beast::error_code ec;
      co_await http::async_read(stream, buffer, parser, asValue(ec));
      if (ec) co_return;
      auto req = parser.release();
      const std::string origin(req[http::field::origin]);
      RequestFacts facts;
      facts.target = req.target();
      facts.host = req[http::field::host];
      if (req.find(http::field::origin) != req.end()) facts.origin = origin;
      facts.cookie = req[http::field::cookie];
      facts.websocketUpgrade = websocket::is_upgrade(req);
      const Verdict verdict = checkRequest(facts, token_, port_);

      if (facts.websocketUpgrade && verdict != Verdict::Refuse) {
        stream.expires_never();
        co_await runWebSocket(std::move(stream), std::move(req));
        co_return;
      }
      auto res = respond(req, verdict);
      const bool keepAlive = res.keep_alive();
      beast::error_code wec;
      co_await http::async_write(stream, res, asValue(wec));
      if (wec || !keepAlive) {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        co_return;
      }
    }
  }

  http::response<http::string_body> respond(const http::request<http::string_body>& req, Verdict verdict) {
    http::response<http::string_body> res;
    res.version(req.version());
    res.keep_alive(req.keep_alive());
    res.set(http::field::server, "quillet");
    // The token rides in the page URL; never let it leave in a Referer.
    res.set("Referrer-Policy", "no-referrer");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("X-Frame-Options", "DENY");
    res.set("Content-Security-Policy", policy_);
    auto plain = [&](http::status status, std::string body) {
      res.result(status);
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.body() = std::move(body);
      res.prepare_payload();
      return res;
    };
    if (verdict == Verdict::Refuse) return plain(http::status::forbidden, "forbidden\n");
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      return plain(http::status::method_not_allowed, "method not allowed\n");
    }
    std::string_view path = targetPath(req.target());
    if (path == "/" || path.empty()) path = "/index.html";
    const auto* file =
        assets::findFile(options_.assets.empty() ? assets::frontendDist() : options_.assets, path.substr(1));
    if (!file) return plain(http::status::not_found, "not found\n");
    res.result(http::status::ok);
    res.set(http::field::content_type, assets::mimeType(file->path));
    res.set(http::field::cache_control, file->path == "index.html" ? "no-store" : "private, max-age=3600");
    if (verdict == Verdict::AllowAndSetCookie) {
      res.set(http::field::set_cookie,
              std::string(kTokenCookie) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
    }
    if (req.method() == http::verb::get) res.body().assign(file->bytes);
    res.prepare_payload();
    if (req.method() == http::verb::head) res.content_length(file->bytes.size());
    return res;
  }

  net::awaitable<void> runWebSocket(beast::tcp_stream stream, http::request<http::string_body> req) {
    // Deliveries go out as soon as they are taken: without this, a small frame written while
    // the previous one is unacknowledged at the TCP level waits for the page's next ack to
    // carry that acknowledgement back, one delivery in flight at a time.
    beast::error_code nec;
    stream.socket().set_option(tcp::no_delay(true), nec);
    auto conn = std::make_shared<WsConnection>(std::move(stream));
    conn->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    conn->ws.read_message_max(kMaxIncomingMessage);
    // Deliveries are binary (terminal output as raw bytes, see Outbox); the page sends text.
    conn->ws.binary(true);
    // One frame per delivery: split into the library's default 4 KB frames, a large delivery
    // would reach the page's renderer as one message per frame.
    conn->ws.auto_fragment(false);
    beast::error_code aec;
    co_await conn->ws.async_accept(req, asValue(aec));
    if (aec) co_return;

    if (current_) closeConnection(current_);
    current_ = conn;
    bridge_.outbox().resetConnection();
    drain();

    beast::flat_buffer buffer;
    for (;;) {
      beast::error_code ec;
      co_await conn->ws.async_read(buffer, asValue(ec));
      if (ec) break;
      bridge_.receive(beast::buffers_to_string(buffer.data()));
      buffer.consume(buffer.size());
    }
    conn->closed = true;
    if (current_ == conn) current_.reset();
  }

  void closeConnection(const std::shared_ptr<WsConnection>& conn) {
    conn->closed = true;
    conn->ws.async_close(websocket::close_code::going_away, [conn](beast::error_code) {});
  }

  // Loop thread: hand the next delivery to the live page. One frame is written at a time;
  // while the socket is busy (the page reads slowly) the outbox merges what arrives into the
  // next capped delivery, instead of the page paying per-frame costs for every small piece.
  void drain() {
    if (!current_) return;  // the page is not connected; keep the messages for the next one
    auto conn = current_;
    if (conn->writing) return;  // the write loop takes the next delivery itself
    auto delivery = bridge_.outbox().take();
    if (!delivery) return;
    conn->writes.push_back(std::move(delivery->data));
    conn->writing = true;
    net::co_spawn(io_, writeLoop(conn), net::detached);
  }

  net::awaitable<void> writeLoop(std::shared_ptr<WsConnection> conn) {
    while (!conn->writes.empty() && !conn->closed) {
      beast::error_code ec;
      co_await conn->ws.async_write(net::buffer(conn->writes.front()), asValue(ec));
      if (ec) break;
      conn->writes.pop_front();
      if (conn->writes.empty() && !conn->closed && current_ == conn) {
        if (auto next = bridge_.outbox().take()) conn->writes.push_back(std::move(next->data));
      }
    }
    conn->writing = false;
  }

  Options options_;
  net::io_context io_{1};
  bridge::Bridge bridge_;
  tcp::acceptor acceptor_;
  std::string token_;
  uint16_t port_ = 0;
  std::string policy_;  // the same for every response once the port is known
  std::shared_ptr<WsConnection> current_;
};

WebShell::WebShell(const bridge::Registry& registry, Options options)
    : impl_(std::make_unique<Impl>(registry, options)) {}

WebShell::~WebShell() = default;

Status WebShell::listen() { return impl_->listen(); }
uint16_t WebShell::port() const { return impl_->port(); }
std::string WebShell::url() const { return impl_->url(); }
void WebShell::run() { impl_->run(); }
EventSink& WebShell::events() { return impl_->bridge(); }
void WebShell::quit() { impl_->quit(); }

Result<std::string> WebShell::chooseDirectory(const std::string&) {
  return fail("the browser version cannot open a folder chooser; type the folder's path instead");
}

size_t WebShell::pendingBytes() const { return impl_->bridge().outbox().pendingBytes(); }
size_t WebShell::peakPendingBytes() const { return impl_->bridge().outbox().peakPendingBytes(); }

}  // namespace quillet::web
