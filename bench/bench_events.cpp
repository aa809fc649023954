// Event delivery throughput: a worker emits 8 KB pieces of output, as a terminal's reader does,
// until a handler in a real web view has them all, beside the rate this machine drains a PTY carrying the same bytes.
//   bench_events gtk [MB]   the desktop window (run under a display, e.g. xvfb-run)
//   bench_events web [MB]   the browser shell; prints its URL, a browser must open it
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppWindow.h"
#include "BenchPage.h"
#include "PtyDrain.h"
#include "bridge/Registry.h"
#include "shell/gtk/GtkShell.h"
#include "shell/web/WebShell.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kPiece = 8192;
constexpr size_t kWarmUpBytes = 32 * 1024 * 1024;
constexpr int kRounds = 3;
// What the page does after a pass (collecting 100 MB of buffers) is over within this.
constexpr auto kSettle = std::chrono::seconds(1);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string piece(size_t n) {
  std::string s = "piece:" + std::to_string(n) + "|";
  while (s.size() < kPiece) s += static_cast<char>('A' + (s.size() + n) % 26);
  return s;
}

struct Run {
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;
  std::optional<Clock::time_point> done;
  int64_t bytesSeen = 0;
  int64_t deliveries = 0;
};

void drive(quillet::ShellContext& ctx, Run& run, size_t megabytes, const char* shellName) {
  const size_t pieces = megabytes * 1024 * 1024 / kPiece;
  {
    std::unique_lock lock(run.mu);
    run.cv.wait(lock, [&] { return run.ready; });
  }
  std::vector<std::string> prepared;
  prepared.reserve(64);
  for (size_t i = 0; i < 64; ++i) prepared.push_back(piece(i));
  // One pass: `count` pieces until the page has counted them all. Returns when it has.
  const auto pass = [&](size_t count) {
    {
      std::lock_guard lock(run.mu);
      run.done.reset();
    }
    ctx.events().emit("total", static_cast<int64_t>(count * kPiece));
    for (size_t i = 0; i < count; ++i) ctx.events().emitPiece("piece", prepared[i % prepared.size()]);
    std::unique_lock lock(run.mu);
    run.cv.wait(lock, [&] { return run.done.has_value(); });
    return *run.done;
  };
  // A warm-up pass first: the steady rate is the figure, not the page's compiler warming up.
  pass(std::min(pieces, kWarmUpBytes / kPiece));
  // Then rounds of a PTY drain and a delivery pass in turn, and the ratio of their medians: a
  // single drain moves by a fifth with whatever else the machine does in that second (the page
  // collecting the last pass's garbage, say), and taken in turn a slow spell falls on both.
  std::vector<double> rates, drains;
  int64_t deliveries = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::this_thread::sleep_for(kSettle);
    drains.push_back(quillet::bench::ptyDrainRate(pieces * kPiece, prepared[0]));
    const int64_t deliveriesBefore = run.deliveries;
    const auto start = Clock::now();
    const Clock::time_point end = pass(pieces);
    deliveries += run.deliveries - deliveriesBefore;
    const double seconds = std::chrono::duration<double>(end - start).count();
    rates.push_back(static_cast<double>(pieces * kPiece) / (1024.0 * 1024.0) / seconds);
    std::printf("%s shell: round %d: %zu MB of 8 KB events reached the page handler in %.2f s: %.1f MB/s; "
                "raw PTY drain of the same bytes, 8 KB reads: %.1f MB/s\n",
                shellName, round + 1, megabytes, seconds, rates.back(), drains.back());
  }
  const double rate = median(rates);
  const double pty = median(drains);
  const double kilobytesEach =
      deliveries > 0 ? static_cast<double>(pieces * kPiece * kRounds) / 1024.0 / static_cast<double>(deliveries) : 0.0;
  std::printf("%s shell: %lld deliveries per round, %.0f KB each on average\n", shellName,
              static_cast<long long>(deliveries / kRounds), kilobytesEach);
  std::printf("%s shell: medians of %d rounds: delivery %.1f MB/s, PTY drain %.1f MB/s\n", shellName, kRounds, rate,
              pty);
  std::printf("%s shell: delivery / PTY drain = %.3f\n", shellName, pty > 0 ? rate / pty : 0.0);
  std::fflush(stdout);
  ctx.quit();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "gtk";
  const size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
  Run run;
  quillet::bridge::Registry registry;
  registry.bind("Ready", [&] {
    std::lock_guard lock(run.mu);
    run.ready = true;
    run.cv.notify_all();
  });
  registry.bind("Done", [&](int64_t, int64_t bytes, int64_t deliveries) {
    std::lock_guard lock(run.mu);
    run.deliveries = deliveries;
    run.done = Clock::now();
    run.bytesSeen = bytes;
    run.cv.notify_all();
  });

  if (which == "gtk") {
    quillet::gtk::GtkShellOptions options;
    options.assets = quillet::bench::kBenchPage;
    options.pageExtensionDir = quillet::bench::pageExtensionDir();
    options.startup = [&](quillet::ShellContext& ctx) { drive(ctx, run, megabytes, "gtk"); };
    quillet::gtk::GtkShell shell(registry, std::move(options));
    if (auto ran = shell.run(); !ran) {
      std::fprintf(stderr, "Error: %s\n", ran.error().message.c_str());
      return 1;
    }
    return 0;
  }
  quillet::web::WebShell::Options options;
  options.assets = quillet::bench::kBenchPage;
  quillet::web::WebShell shell(registry, options);
  if (auto listening = shell.listen(); !listening) {
    std::fprintf(stderr, "Error: %s\n", listening.error().message.c_str());
    return 1;
  }
  std::printf("quillet-web: %s\n", shell.url().c_str());
  std::fflush(stdout);
  std::jthread driver([&] { drive(shell, run, megabytes, "browser"); });
  shell.run();
  return 0;
}
