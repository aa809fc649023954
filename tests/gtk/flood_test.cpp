// Flow control in the real window: a worker floods the page with terminal-sized events while
// the page's handler is deliberately slow. Everything must arrive, in order, byte for byte,
// while the bytes the shell holds stay under its watermark and the window's loop never waits.
#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "../support/TempHome.h"
#include "bridge/Registry.h"
#include "GtkTestSupport.h"
#include "shell/gtk/GtkShell.h"
#include "../support/FloodPiece.h"

namespace quillet::gtk {
namespace {

using namespace std::chrono_literals;
using testing::Reports;
using testing::Watchdog;

constexpr size_t kPiece = 8192;
constexpr size_t kTotal = 200u * 1024 * 1024;
constexpr size_t kPieces = kTotal / kPiece;
// A serialised event carries its name and framing besides the piece itself.
constexpr size_t kEventOverhead = 64;

constexpr const char* kIndexHtml = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>flood</title></head>
<body><script src="/runtime.js"></script><script src="/page.js"></script></body></html>
)HTML";

// Checks each piece against the pattern the test emits; slow on purpose: a little work per
// piece and, every 64 pieces, a promise that settles on a timer, as a terminal's write
// callback does.
constexpr const char* kPageJs = R"JS(
const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const base = alphabet.repeat(Math.ceil(8192 / 64) + 2);
let expected = 0, bytes = 0, bad = "", total = 0, loopEvents = 0;
const busy = (us) => { const end = performance.now() + us / 1000; while (performance.now() < end) {} };
on("total", (n) => { total = n; });
on("loop", () => { loopEvents++; });
on("stall", (ms) => new Promise((r) => setTimeout(r, ms)));
on("piece", (s) => {
  if (!bad) {
    const head = "piece:" + String(expected).padStart(8, "0") + "|";
    const want = head + base.substr(expected % 64, 8192 - head.length);
    if (s !== want) bad = "piece " + expected + " differs (length " + s.length + ")";
  }
  expected++;
  bytes += s.length;
  busy(40);
  if (expected === total) call("Done", expected, bytes, bad, loopEvents);
  if (expected % 64 === 0) return new Promise((r) => setTimeout(r, 1));
});
call("Ready");
)JS";

const std::array<assets::EmbeddedFile, 3> kFloodPage = {{
    {"index.html", kIndexHtml, false},
    {"page.js", kPageJs, false},
    {"runtime.js", testing::kRuntimeJs, false},
}};

std::string piece(size_t n) { return quillet::testing::floodPiece(n, kPiece); }

struct Outcome {
  int64_t count = -1;
  int64_t bytes = -1;
  std::string bad;
  int64_t loopEvents = -1;
};

// Each test runs once per delivery route (script calls, the page extension).
class FloodTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    registry.bind("Ready", [this] { reports.add("ready", ""); });
    registry.bind("Done", [this](int64_t count, int64_t bytes, std::string bad, int64_t loopEvents) {
      std::lock_guard lock(mu);
      outcome = {count, bytes, bad, loopEvents};
      reports.add("done", "");
    });
  }

  GtkShellOptions options(size_t watermark) {
    GtkShellOptions o;
    o.assets = kFloodPage;
    o.watermark = watermark;
    o.logLevel = LogLevel::Warning;
    o.pageExtensionDir = testing::extensionDirFor(GetParam());
    return o;
  }

  quillet::testing::TempHome home;
  Reports reports;
  bridge::Registry registry;
  std::mutex mu;
  Outcome outcome;
};

TEST_P(FloodTest, TwoHundredMegabytesArriveWholeAndInOrderUnderTheWatermark) {
  Watchdog watchdog(500s);
  auto o = options(0);
  o.startup = [&](ShellContext& ctx) {
    testing::QuitAtEnd quitAtEnd{ctx};
    ASSERT_TRUE(reports.next("ready"));
    ctx.events().emit("total", static_cast<int64_t>(kPieces));
    for (size_t i = 0; i < kPieces; ++i) ctx.events().emit("piece", piece(i));
    ASSERT_TRUE(reports.next("done", 400s)) << "the page never saw the last piece";
  };
  GtkShell shell(registry, std::move(o));
  ASSERT_TRUE(shell.run());

  std::lock_guard lock(mu);
  EXPECT_EQ(outcome.bad, "");
  EXPECT_EQ(outcome.count, static_cast<int64_t>(kPieces));
  EXPECT_EQ(outcome.bytes, static_cast<int64_t>(kTotal));
  const auto stats = shell.stats();
  EXPECT_LE(stats.peakPendingBytes, stats.watermark + kPiece + kEventOverhead);
  // The page was slower than the worker, so the watermark was actually reached.
  EXPECT_GE(stats.peakPendingBytes, stats.watermark - kPiece - kEventOverhead);
}

TEST_P(FloodTest, TheLoopThreadEmitsWhileAWorkerWaitsOnAStalledPage) {
  Watchdog watchdog(120s);
  constexpr size_t kWatermark = 64 * 1024;
  constexpr size_t kPiecesHere = 64;
  std::atomic<bool> loopEmitReturned{false};
  size_t pendingWhenLoopEmitted = 0;
  auto o = options(kWatermark);
  o.startup = [&](ShellContext& ctx) {
    auto& shell = static_cast<GtkShell&>(ctx);
    testing::QuitAtEnd quitAtEnd{ctx};
    ASSERT_TRUE(reports.next("ready"));
    ctx.events().emit("total", static_cast<int64_t>(kPiecesHere));
    ctx.events().emit("stall", 1500);  // the page sits on this delivery for 1.5 s
    std::jthread worker([&] {
      for (size_t i = 0; i < kPiecesHere; ++i) ctx.events().emit("piece", piece(i));
    });
    // Wait until the worker is held at the watermark.
    for (int i = 0; i < 1000 && shell.stats().pendingBytes < kWatermark; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_GE(shell.stats().pendingBytes, kWatermark);
    // If the loop thread waited here, no ack could ever be handled and the watchdog would fire.
    shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView*) {
      pendingWhenLoopEmitted = shell.stats().pendingBytes;
      ctx.events().emit("loop");
      loopEmitReturned = true;
    });
    worker.join();
    ASSERT_TRUE(reports.next("done", 60s));
  };
  GtkShell shell(registry, std::move(o));
  ASSERT_TRUE(shell.run());

  EXPECT_TRUE(loopEmitReturned);
  EXPECT_GE(pendingWhenLoopEmitted, kWatermark);
  std::lock_guard lock(mu);
  EXPECT_EQ(outcome.bad, "");
  EXPECT_EQ(outcome.count, static_cast<int64_t>(kPiecesHere));
  EXPECT_EQ(outcome.loopEvents, 1);
}

INSTANTIATE_TEST_SUITE_P(Routes, FloodTest, ::testing::ValuesIn(testing::deliveryRoutes()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quillet::gtk
