/*
 * Exercises the shell's admission rules first as a plain function call, then through a live shell
 * that real HTTP and WebSocket clients reach over loopback. The fixture registers two bridge
 * methods, starts listening, runs the shell on its own thread and cuts the token out of the
 * printed URL. Tests then send requests with blocking clients on the test thread and judge what
 * comes back. Listening has to precede any use of the URL or port, and the shell must be told to
 * quit before its thread is joined.
 */
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <thread>

#include "assets/EmbeddedTree.h"
#include "bridge/Registry.h"
#include "shell/web/RequestGuard.h"
#include "shell/web/WebShell.h"
#include "../support/DeliveryMessages.h"

namespace quillet::web {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

TEST(RequestGuard, AdmitsOnlyOurOwnPage) {
  const std::string token = "T0k3n";
  // Must agree with the port spelled out in self and origin below, because the rows compare Host
  // and Origin against it.
  const uint16_t port = 4242;
  struct Row {
    const char* what;
    // Filled by position in the rows: target, Host, optional Origin, Cookie header, and whether
    // the request asks for a WebSocket upgrade.
    RequestFacts facts;
    Verdict expected;
  };
  const std::string self = "127.0.0.1:4242";
  const std::string origin = "http://127.0.0.1:4242";
  // Rows differ from an admitted request in as little as possible, so a failure points at one
  // rule. A token in the query outranks the cookie: "/?token=nope" is refused even beside a good
  // cookie. An upgrade needs the query token, so "/bridge" with just the cookie is refused, and a
  // good one yields Allow, not AllowAndSetCookie. The prefix "T0k" shows that the whole token must
  // match.
  const std::vector<Row> rows = {
      {"tokened page load", {"/?token=T0k3n", self, std::nullopt, "", false}, Verdict::AllowAndSetCookie},
      {"asset with cookie", {"/assets/x.js", self, std::nullopt, "a=b; quillet_token=T0k3n", false}, Verdict::Allow},
      {"asset with same-origin Origin", {"/assets/x.js", self, origin, "quillet_token=T0k3n", false}, Verdict::Allow},
      {"no token", {"/", self, std::nullopt, "", false}, Verdict::Refuse},
      {"wrong token", {"/?token=nope", self, std::nullopt, "", false}, Verdict::Refuse},
      {"wrong token beats a good cookie", {"/?token=nope", self, std::nullopt, "quillet_token=T0k3n", false}, Verdict::Refuse},
      {"token prefix", {"/?token=T0k", self, std::nullopt, "", false}, Verdict::Refuse},
      {"wrong cookie", {"/x", self, std::nullopt, "quillet_token=nope", false}, Verdict::Refuse},
      {"foreign origin", {"/?token=T0k3n", self, "http://evil.example", "", false}, Verdict::Refuse},
      {"other port origin", {"/?token=T0k3n", self, "http://127.0.0.1:1", "", false}, Verdict::Refuse},
      {"rebinding host", {"/?token=T0k3n", "evil.example:4242", std::nullopt, "", false}, Verdict::Refuse},
      {"localhost host", {"/?token=T0k3n", "localhost:4242", std::nullopt, "", false}, Verdict::Refuse},
      {"bridge with token", {"/bridge?token=T0k3n", self, origin, "", true}, Verdict::Allow},
      {"bridge with cookie only", {"/bridge", self, origin, "quillet_token=T0k3n", true}, Verdict::Refuse},
      {"bridge foreign origin", {"/bridge?token=T0k3n", self, "http://evil.example", "", true}, Verdict::Refuse},
      {"upgrade elsewhere", {"/other?token=T0k3n", self, origin, "", true}, Verdict::Refuse},
  };
  for (const auto& row : rows) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label tells
    // which row failed.
    EXPECT_EQ(checkRequest(row.facts, token, port), row.expected) << row.what;
  }
}

class WebShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.bind("GetVersion", [] { return std::string(QUILLET_VERSION); });
    // The lambda reads shell when it is called, not when it is bound, so binding while the pointer
    // is still null is fine. One call gives the page two messages: the "said" event and the
    // result.
    registry.bind("Shout", [this](std::string text) {
      shell->events().emit("said", text);
      return text + "!";
    });
    shell = std::make_unique<WebShell>(registry, WebShell::Options{});
    ASSERT_TRUE(shell->listen());
    // run() gets its own thread so that the test body can block on its sockets while the shell
    // answers.
    loop = std::jthread([this] { shell->run(); });
    auto url = shell->url();
    // Skips the six characters of "token=" and takes the rest, so the token must come last in the
    // URL: "/?token=T0k3n" gives "T0k3n".
    token = url.substr(url.find("token=") + 6);
  }
  void TearDown() override {
    // Has to come before the join. The thread's lambda takes no stop token, so a jthread stop
    // request alone would not end run().
    shell->quit();
    loop.join();
  }

  // Makes one blocking request on a fresh connection. The host is a parameter apart from the
  // address connected to, so a test can reach the shell under a foreign name. An empty origin or
  // cookie leaves that header out altogether rather than sending it blank. Network errors throw
  // and fail the test.
  http::response<http::string_body> get(const std::string& target, const std::string& host,
                                        const std::string& origin = "", const std::string& cookie = "") {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), shell->port()));
    // 11 is Beast's notation for HTTP/1.1.
    http::request<http::string_body> req(http::verb::get, target, 11);
    req.set(http::field::host, host);
    if (!origin.empty()) req.set(http::field::origin, origin);
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return res;
  }

  std::string self() const { return "127.0.0.1:" + std::to_string(shell->port()); }

  // Members are destroyed in reverse order, so the thread goes before the shell it runs, and the
  // shell before the registry it was built with.
  bridge::Registry registry;
  std::unique_ptr<WebShell> shell;
  std::jthread loop;
  std::string token;
};

TEST_F(WebShellTest, PrintsALoopbackUrlWithALongRandomToken) {
  EXPECT_EQ(shell->url(), "http://" + self() + "/?token=" + token);
  // 256 bits at six per character fill 42 characters and leave four bits for a 43rd.
  EXPECT_EQ(token.size(), 43u);  // 32 random bytes, URL-safe Base64 without padding
  WebShell other(registry, WebShell::Options{});
  ASSERT_TRUE(other.listen());
  // Compares from "token=" onwards, so a differing port cannot make two equal tokens look
  // different.
  EXPECT_NE(other.url().substr(other.url().find("token=")), "token=" + token);
}

TEST_F(WebShellTest, ServesThePageOnlyWithTheTokenAndSetsAStrictCookie) {
  auto page = get("/?token=" + token, self());
  EXPECT_EQ(page.result(), http::status::ok);
  EXPECT_NE(page.body().find("<div id=\"app\">"), std::string::npos);
  const std::string cookie(page[http::field::set_cookie]);
  EXPECT_NE(cookie.find("quillet_token=" + token), std::string::npos);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(page["Referrer-Policy"], "no-referrer");

  EXPECT_EQ(get("/", self()).result(), http::status::forbidden);
  EXPECT_EQ(get("/?token=wrong", self()).result(), http::status::forbidden);
  // Keeps the right port and token, leaving the host name as the sole reason for refusal.
  EXPECT_EQ(get("/?token=" + token, "attacker.example:" + std::to_string(shell->port())).result(),
            http::status::forbidden);
  EXPECT_EQ(get("/?token=" + token, self(), "http://attacker.example").result(), http::status::forbidden);
  EXPECT_EQ(get("/index.html", self(), "", "quillet_token=" + token).result(), http::status::ok);
  // Not found rather than forbidden shows that the cookie was accepted before the file was looked
  // up.
  EXPECT_EQ(get("/missing.js", self(), "", "quillet_token=" + token).result(), http::status::not_found);
}

TEST_F(WebShellTest, EveryResponseCarriesAPolicyThatAdmitsOnlyThePagesOwnScriptsAndBridge) {
  const std::string cookie = "quillet_token=" + token;
  const std::string policy = "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                             "font-src 'self'; img-src 'self' data: blob:; connect-src 'self' ws://" +
                             self() + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  struct Case {
    const char* name;
    http::response<http::string_body> res;
    http::status status;
  };
  // Covers success, not found and forbidden, since error responses must carry the same policy as
  // pages.
  const Case cases[] = {
      {"page", get("/?token=" + token, self()), http::status::ok},
      {"index by cookie", get("/index.html", self(), "", cookie), http::status::ok},
      {"missing file", get("/missing.js", self(), "", cookie), http::status::not_found},
      {"refused", get("/", self()), http::status::forbidden},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.res.result(), c.status) << c.name;
    EXPECT_EQ(c.res["Content-Security-Policy"], policy) << c.name;
  }
  // Every file of the built page, whatever its type.
  for (const auto& file : assets::frontendDist()) {
    auto res = get("/" + std::string(file.path), self(), "", cookie);
    EXPECT_EQ(res.result(), http::status::ok) << file.path;
    EXPECT_EQ(res["Content-Security-Policy"], policy) << file.path;
  }
}

TEST_F(WebShellTest, BridgeCompletesACallAndDeliversEventsOnlyWithTheToken) {
  net::io_context io;
  // Returns the stream with the handshake's error, so a set error means the upgrade was refused.
  // The stream sits in a unique_ptr to be handed out of the lambda, and the decorator copies
  // origin because the stream keeps it beyond this call.
  auto handshake = [&](const std::string& target, const std::string& origin) {
    auto ws = std::make_unique<websocket::stream<beast::tcp_stream>>(io);
    beast::get_lowest_layer(*ws).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), shell->port()));
    ws->set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    beast::error_code ec;
    ws->handshake(self(), target, ec);
    return std::make_pair(std::move(ws), ec);
  };
  const std::string origin = "http://" + self();
  EXPECT_TRUE(handshake("/bridge", origin).second) << "no token must be refused";
  EXPECT_TRUE(handshake("/bridge?token=bad", origin).second) << "wrong token must be refused";
  EXPECT_TRUE(handshake("/bridge?token=" + token, "http://evil.example").second)
      << "foreign origin must be refused";

  auto [ws, ec] = handshake("/bridge?token=" + token, origin);
  ASSERT_FALSE(ec) << ec.message();
  // Both calls travel in one frame as a JSON array.
  ws->write(net::buffer(std::string(R"([{"type":"call","id":1,"method":"GetVersion","args":[]},)"
                                    R"({"type":"call","id":2,"method":"Shout","args":["hi"]}])")));
  std::vector<nlohmann::json> messages;
  uint64_t delivery = 0;
  // Waits for two results and one event. Counting messages instead of reads leaves the shell free
  // to join them into fewer deliveries.
  while (messages.size() < 3) {
    beast::flat_buffer buffer;
    ws->read(buffer);
    // Deliveries are numbered by counting frames received, so the first ack carries 1.
    ++delivery;
    for (auto& m : quillet::testing::deliveryMessages(beast::buffers_to_string(buffer.data()), ws->got_binary())) {
      messages.push_back(m);
    }
    ws->write(net::buffer(nlohmann::json({{"type", "ack"}, {"delivery", delivery}}).dump()));
  }
  // Keyed by call id, or "event", so the order of arrival does not matter.
  std::map<std::string, nlohmann::json> seen;
  for (auto& m : messages) {
    if (m["type"] == "event") seen["event"] = m;
    else seen[std::to_string(m["id"].get<int>())] = m;
  }
  EXPECT_EQ(seen["1"]["result"], QUILLET_VERSION);
  EXPECT_EQ(seen["2"]["result"], "hi!");
  EXPECT_EQ(seen["event"]["name"], "said");
  EXPECT_EQ(seen["event"]["args"], nlohmann::json::array({"hi"}));
  // The last ack travels on its own; give it a moment to land, then nothing may stay pending.
  for (int i = 0; i < 500 && shell->pendingBytes() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above stops as soon as nothing is pending and gives up after 500 rounds of 10 ms,
  // about five seconds.
  EXPECT_EQ(shell->pendingBytes(), 0u);
}

TEST_F(WebShellTest, ACallTheBridgeCannotParseIsStillAnsweredOverTheSocket) {
  net::io_context io;
  websocket::stream<beast::tcp_stream> ws(io);
  beast::get_lowest_layer(ws).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), shell->port()));
  const std::string origin = "http://" + self();
  ws.set_option(websocket::stream_base::decorator(
      [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
  ws.handshake(self(), "/bridge?token=" + token);
  // A broken paste as the page's JSON.stringify writes it, a message with nothing to answer,
  // then an ordinary call on the same connection.
  ws.write(net::buffer(std::string(R"([{"type":"call","id":1,"method":"Shout","args":["broken \udfff paste"]}])")));
  ws.write(net::buffer(std::string(R"([{"type":"call","method":"Shout","args":["\udfff"]}])")));
  ws.write(net::buffer(std::string(R"([{"type":"call","id":2,"method":"Shout","args":["still here"]}])")));
  std::map<int, nlohmann::json> replies;
  uint64_t delivery = 0;
  // Ends once two different ids have been answered. The event that the good Shout emits is acked
  // but not stored.
  while (replies.size() < 2) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    ++delivery;
    for (auto& m : quillet::testing::deliveryMessages(beast::buffers_to_string(buffer.data()), ws.got_binary())) {
      if (m["type"] != "event") replies[m["id"].get<int>()] = m;
    }
    ws.write(net::buffer(nlohmann::json({{"type", "ack"}, {"delivery", delivery}}).dump()));
  }
  // Compares the whole object, including the JSON library's own wording after "malformed call: ",
  // so a change in that text shows up here.
  EXPECT_EQ(replies[1], (nlohmann::json{{"type", "error"},
                                        {"id", 1},
                                        {"error", "malformed call: invalid string: surrogate U+DC00..U+DFFF must "
                                                  "follow U+D800..U+DBFF"}}));
  // Arrives on the same socket, which proves that the two bad messages did not close it.
  EXPECT_EQ(replies[2]["result"], "still here!");
}

// Needs neither listen() nor run(), so it does without the fixture.
TEST(WebShellStandalone, ChooserIsUnavailableWithAPlainError) {
  bridge::Registry registry;
  WebShell shell(registry, WebShell::Options{});
  auto chosen = shell.chooseDirectory("Select Workspace Directory");
  // Stops here if a directory was returned, because error() is meaningful just for a failed
  // result.
  ASSERT_FALSE(chosen);
  EXPECT_NE(chosen.error().message.find("browser"), std::string::npos);
}

}  // namespace
}  // namespace quillet::web
