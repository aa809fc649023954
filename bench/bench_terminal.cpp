// End-to-end terminal throughput in the desktop window: `cat` of a large file in a terminal tab
// of the real page until the terminal widget has processed it, beside the same widget in the same
// page writing the same bytes generated inside the page. Prints the ratio; asserts nothing.
// QUILLET_BENCH_SCREENSHOT=<file.png> keeps a picture of the page after the last run.
//   bench_terminal <flood file> <xterm.js> <widget_alone.js>   (under a display, HOME holding a
//   finished setup)
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillet::gtk::GtkShell;

// Text the visible terminal tab shows, after its session id on the first line.
constexpr const char* kActiveTerminal = R"JS(
const tab = document.querySelector('[data-testid="terminal-tab"][aria-hidden="false"]');
if (!tab) return "";
const rows = [...tab.querySelectorAll(".xterm-rows > div")].map((r) => r.textContent.replace(/\u00a0/g, " "));
return tab.dataset.sessionId + "\n" + rows.join("\n");
)JS";

// Resolves with the page's clock once the visible terminal shows a row matching `pattern`,
// checked every frame: timed inside the page, so polling from outside adds neither delay nor
// load to the figure. "" after `limitMs`.
constexpr const char* kWaitForRow = R"JS(
const re = new RegExp(pattern, "m");
const limit = performance.now() + Number(limitMs);
return await new Promise((resolve) => {
  const check = () => {
    const tab = document.querySelector('[data-testid="terminal-tab"][aria-hidden="false"]');
    const rows = tab ? [...tab.querySelectorAll(".xterm-rows > div")].map((r) => r.textContent.replace(/\u00a0/g, " ")) : [];
    if (re.test(rows.join("\n"))) resolve(String(performance.now()));
    else if (performance.now() > limit) resolve("");
    else requestAnimationFrame(check);
  };
  check();
});
)JS";

struct Answer {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::string text;
};

void onAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Answer>> holder(static_cast<std::shared_ptr<Answer>*>(data));
  const std::shared_ptr<Answer> answer = *holder;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string text;
  if (value && jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  } else if (error) {
    std::fprintf(stderr, "bench_terminal: script failed: %s\n", error->message);
  }
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  std::lock_guard lock(answer->mu);
  answer->text = std::move(text);
  answer->done = true;
  answer->cv.notify_all();
}

// Runs `body` as an async function in the page with the given string arguments; "" on failure.
std::string inPage(GtkShell& shell, const std::string& body, std::vector<std::pair<std::string, std::string>> args = {}) {
  auto answer = std::make_shared<Answer>();
  const bool live = shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView* view) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    for (const auto& [name, value] : args) g_variant_dict_insert_value(&dict, name.c_str(), g_variant_new_string(value.c_str()));
    auto holder = std::make_unique<std::shared_ptr<Answer>>(answer);
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, g_variant_dict_end(&dict), nullptr, nullptr,
                                                   nullptr, onAnswer, holder.release());
  });
  if (!live) return "";
  std::unique_lock lock(answer->mu);
  answer->cv.wait(lock, [&] { return answer->done; });
  return answer->text;
}

// Loads a classic script's text into the page's main world (the page's own policy allows no
// inline script; scripts run from here are the embedder's).
void loadScript(GtkShell& shell, const std::string& text) {
  auto answer = std::make_shared<Answer>();
  shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView* view) {
    auto holder = std::make_unique<std::shared_ptr<Answer>>(answer);
    webkit_web_view_evaluate_javascript(
        view, text.c_str(), static_cast<gssize>(text.size()), nullptr, "xterm.js", nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Answer>> h(static_cast<std::shared_ptr<Answer>*>(data));
          GError* error = nullptr;
          if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) g_object_unref(v);
          if (error) {
            std::fprintf(stderr, "bench_terminal: loading the widget failed: %s\n", error->message);
            g_error_free(error);
          }
          std::lock_guard lock((*h)->mu);
          (*h)->done = true;
          (*h)->cv.notify_all();
        },
        holder.release());
  });
  std::unique_lock lock(answer->mu);
  answer->cv.wait_for(lock, std::chrono::seconds(30), [&] { return answer->done; });
}

// Polls the visible terminal until `pattern` shows; returns its session id, or "" at the deadline.
std::string waitForTerminal(GtkShell& shell, const std::regex& pattern, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const std::string shown = inPage(shell, kActiveTerminal);
    const auto newline = shown.find('\n');
    if (newline != std::string::npos && std::regex_search(shown.substr(newline + 1), pattern)) {
      return shown.substr(0, newline);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

// Writes what the page shows to `path` as PNG, waiting for the picture.
void keepScreenshot(GtkShell& shell, const std::string& path) {
  struct Shot {
    std::string path;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto shot = std::make_shared<Shot>();
  shot->path = path;
  shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView* view) {
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Shot>> holder(static_cast<std::shared_ptr<Shot>*>(data));
          Shot& s = **holder;
          if (cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
            if (cairo_surface_write_to_png(surface, s.path.c_str()) != CAIRO_STATUS_SUCCESS) {
              std::fprintf(stderr, "bench_terminal: cannot write %s\n", s.path.c_str());
            }
            cairo_surface_destroy(surface);
          }
          std::lock_guard lock(s.mu);
          s.done = true;
          s.cv.notify_all();
        },
        std::make_unique<std::shared_ptr<Shot>>(shot).release());
  });
  std::unique_lock lock(shot->mu);
  shot->cv.wait_for(lock, std::chrono::seconds(30), [&] { return shot->done; });
}

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void drive(GtkShell& shell, const quillet::bridge::Registry& registry, const char* floodFile, const char* xtermJs,
           const char* widgetAloneJs) {
  struct QuitAtEnd {
    GtkShell& s;
    ~QuitAtEnd() { s.quit(); }
  } quitAtEnd{shell};
  const std::string flood = readAll(floodFile);
  const std::string widget = readAll(xtermJs);
  const std::string widgetAlone = readAll(widgetAloneJs);
  const auto firstNewline = flood.find('\n');
  if (flood.empty() || widget.empty() || widgetAlone.empty() || firstNewline == std::string::npos) {
    std::fprintf(stderr, "bench_terminal: cannot read %s, %s or %s\n", floodFile, xtermJs, widgetAloneJs);
    return;
  }
  const std::string line = flood.substr(0, firstNewline + 1);
  const size_t lineCount = flood.size() / line.size();

  const std::string session = waitForTerminal(shell, std::regex(R"(\S)"), std::chrono::seconds(60));
  if (session.empty()) {
    std::fprintf(stderr, "bench_terminal: no terminal tab appeared\n");
    return;
  }
  // Typed the way the page sends keys: through the bound method.
  auto type = [&](const std::string& text) {
    return registry.call("WriteToSession", quillet::bridge::Json::array({session, text})).ok;
  };
  type("echo READY\r");
  waitForTerminal(shell, std::regex(R"((^|\n)READY\s*(\n|$))"), std::chrono::seconds(30));

  loadScript(shell, widget);
  const char* runsText = std::getenv("QUILLET_BENCH_RUNS");
  const int runs = std::max(1, runsText ? std::atoi(runsText) : 3);
  const double mb = static_cast<double>(flood.size()) / (1024.0 * 1024.0);
  std::printf("desktop window terminal flood: %.1f MiB, %d run(s)\n", mb, runs);
  std::vector<double> ratios;
  for (int run = 1; run <= runs; ++run) {
    const std::string marker = "FLOOD-" + std::to_string(run) + "-DONE";
    const double start = std::strtod(inPage(shell, "return String(performance.now());").c_str(), nullptr);
    type("cat '" + std::string(floodFile) + "'; echo FLOOD-" + std::to_string(run) + "-\"\"DONE\r");
    const std::string end = inPage(shell, kWaitForRow, {{"pattern", "^" + marker + "\\s*$"}, {"limitMs", "900000"}});
    if (end.empty()) {
      std::fprintf(stderr, "bench_terminal: the flood never finished\n");
      return;
    }
    const double windowSeconds = (std::strtod(end.c_str(), nullptr) - start) / 1000.0;
    const std::string pageSecondsText =
        inPage(shell, "const count = Number(countText);\n" + widgetAlone,
               {{"line", line}, {"countText", std::to_string(lineCount)}});
    char* sizeText = nullptr;
    const double pageSeconds = std::strtod(pageSecondsText.c_str(), &sizeText);
    const std::string widgetSize = sizeText && *sizeText == ' ' ? std::string(sizeText + 1) : "?";
    if (pageSeconds <= 0) {
      std::printf("  run %d: through the window %.1f MiB/s; the widget alone could not be measured\n", run,
                  mb / windowSeconds);
      continue;
    }
    ratios.push_back(pageSeconds / windowSeconds);
    std::printf("  run %d: through the window %.1f MiB/s; widget alone (%s) in page %.1f MiB/s; ratio %.2f\n", run,
                mb / windowSeconds, widgetSize.c_str(), mb / pageSeconds, ratios.back());
    std::fflush(stdout);
  }
  if (const char* picture = std::getenv("QUILLET_BENCH_SCREENSHOT")) {
    // Text beyond ASCII and colour, as the bytes travel, on the tab the flood went through.
    type("printf 'caf\\303\\251 \\033[1;32mgreen\\033[0m \\342\\202\\254 SHOWN\\n'\r");
    waitForTerminal(shell, std::regex("SHOWN\\s*$"), std::chrono::seconds(30));
    keepScreenshot(shell, picture);
  }
  if (!ratios.empty()) {
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  ratio window/page throughput, best of %zu: %.2f (spread %.2f)\n", ratios.size(), *high,
                *high - *low);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_terminal <flood file> <xterm.js> <widget_alone.js>\n");
    return 2;
  }
  return quillet::bench::runAppWindow({}, [&](GtkShell& shell, const quillet::bridge::Registry& registry) {
    drive(shell, registry, argv[1], argv[2], argv[3]);
  });
}
