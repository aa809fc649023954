// Terminal sessions under load. Prints numbers, asserts nothing.
//
// 1. Throughput: the same child output (a stream of letters from `head | tr`) read raw from a
//    PTY in a tight loop, and carried through TerminalService (reader thread, UTF-8 carry,
//    trust watch, events) to an in-process sink that only counts. Each side is timed from its
//    first byte to its last, best of three rounds; the ratio is service / raw.
// 2. Memory: a flood of `flood` bytes through TerminalService into the same outbox the shells
//    use (flow control at its watermark), drained by a page that reads slowly. Prints the peak
//    of the process's resident memory over the flood and the outbox's peak pending bytes.
//
//   pty_throughput [megabytes=256] [flood-megabytes=1024]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/CommandEnv.h"
#include "bridge/Bridge.h"
#include "bridge/Registry.h"
#include "platform/Pty.h"
#include "terminal/TerminalService.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillet::terminal::TerminalService;

std::string floodCommand(size_t bytes) {
  return "head -c " + std::to_string(bytes) + " /dev/zero | tr '\\0' q";
}

// MB/s of a raw drain: our PTY class, a 64 KB read in a tight loop.
double rawDrain(size_t bytes) {
  quillet::platform::SpawnSpec spec;
  spec.argv = {"/bin/sh", "-c", floodCommand(bytes)};
  spec.env = quillet::processEnv();
  auto pty = quillet::platform::Pty::start(spec, {24, 80});
  if (!pty) return -1;
  static char buf[65536];
  size_t got = 0;
  Clock::time_point first;
  while (got < bytes) {
    auto n = (*pty)->read(buf, sizeof buf);
    if (!n || *n == 0) break;
    if (got == 0) first = Clock::now();
    got += *n;
  }
  double secs = std::chrono::duration<double>(Clock::now() - first).count();
  return got / 1e6 / secs;
}

// Counts output bytes; wakes the waiter when `want` bytes have arrived.
class CountingSink final : public quillet::EventSink {
 public:
  explicit CountingSink(size_t want) : want_(want) {}
  void emit(std::string) override {}
  void emitArgs(std::string, nlohmann::json::array_t) override {}
  void emit(std::string name, nlohmann::json arg) override {
    if (!name.starts_with("pty:output:")) return;
    const auto& s = arg.get_ref<const std::string&>();
    std::lock_guard lock(mu_);
    if (got_ == 0) first_ = Clock::now();
    got_ += s.size();
    if (got_ >= want_) {
      last_ = Clock::now();
      done_.notify_all();
    }
  }
  double wait() {
    std::unique_lock lock(mu_);
    done_.wait(lock, [&] { return got_ >= want_; });
    return got_ / 1e6 / std::chrono::duration<double>(last_ - first_).count();
  }

 private:
  const size_t want_;
  std::mutex mu_;
  std::condition_variable done_;
  size_t got_ = 0;
  Clock::time_point first_, last_;
};

double throughService(size_t bytes, int round) {
  CountingSink sink(bytes);
  TerminalService svc(sink);
  const std::string id = "bench-" + std::to_string(round);
  if (!svc.CreateSession(id, "/tmp", "", "", true, floodCommand(bytes))) return -1;
  double rate = sink.wait();
  svc.CloseSession(id);
  return rate;
}

size_t residentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtoul(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return 0;
}

void memoryDuringFlood(size_t bytes) {
  quillet::bridge::Registry registry;
  quillet::bridge::Bridge bridge(registry);
  auto& outbox = bridge.outbox();
  std::atomic<bool> stop{false};
  std::atomic<size_t> delivered{0};
  std::atomic<size_t> peakRssKb{0};
  // The slow page: takes what is queued, "renders" it for a while, then acknowledges.
  std::thread page([&] {
    while (!stop) {
      auto d = outbox.take();
      if (!d) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      delivered += d->data.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      outbox.ack(d->number);
    }
  });
  std::thread sampler([&] {
    while (!stop) {
      peakRssKb = std::max<size_t>(peakRssKb, residentKb("VmRSS:"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  const size_t before = residentKb("VmRSS:");
  const auto start = Clock::now();
  {
    TerminalService svc(bridge);
    if (svc.CreateSession("flood", "/tmp", "", "", true, floodCommand(bytes))) {
      const auto giveUp = Clock::now() + std::chrono::minutes(10);
      while (delivered < bytes && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    svc.CloseSession("flood");
    svc.Shutdown();
    outbox.close();
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  page.join();
  sampler.join();
  std::printf("flood: %zu MB through a slow page in %.1f s (%.0f MB/s)\n", bytes >> 20, secs,
              bytes / 1e6 / secs);
  std::printf("flood: resident memory %.1f MB before, peak %.1f MB during (growth %.1f MB)\n",
              before / 1024.0, peakRssKb / 1024.0, (double(peakRssKb) - double(before)) / 1024.0);
  std::printf("flood: outbox peak pending %.1f MB (watermark %.1f MB)\n",
              outbox.peakPendingBytes() / 1048576.0, outbox.watermark() / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const size_t floodMb = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
  const size_t bytes = mb << 20;
  ::setenv("SHELL", "/bin/sh", 1);

  double raw = 0, service = 0;
  for (int round = 0; round < 3; ++round) {
    raw = std::max(raw, rawDrain(bytes));
    service = std::max(service, throughService(bytes, round));
  }
  std::printf("throughput: raw PTY drain %.0f MB/s, through TerminalService %.0f MB/s, ratio %.2f (%zu MB, best of 3)\n",
              raw, service, service / raw, mb);
  memoryDuringFlood(floodMb << 20);
  return 0;
}
