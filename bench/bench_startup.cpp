// Start-up cost of the desktop window beside a bare WebKitGTK window with an empty page:
// milliseconds from the start of main to the first completed round trip between page and
// native side, then the idle proportional set size of the process and all its helpers.
//   bench_startup app    the app as the entry point builds it, real page, real bound methods
//   bench_startup bare   a plain window and web view with an empty page
//   bench_startup bare-sandboxed   the same with its web process sandboxed, as the app's is: what
//                        the sandbox itself costs, apart from the app's own work
// A second argument `timing` reports the round trip alone and ends at once, without the idle
// wait the memory figure needs, so many runs fit in little time.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

#include "AppWindow.h"
#include "ProcessMemory.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point kStart = Clock::now();
constexpr auto kIdle = std::chrono::seconds(5);
bool gTimingOnly = false;

double msSinceStart(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - kStart).count(); }

void report(const std::string& what, double firstRoundTripMs) {
  std::printf("%s: first round trip %.0f ms after start", what.c_str(), firstRoundTripMs);
  if (!gTimingOnly) {
    const auto memory = quillet::bench::treeMemory(getpid());
    std::printf("; idle PSS %.1f MB over %d processes (%s)", memory.pssMb, memory.processes, memory.split.c_str());
  }
  std::printf("\n");
  std::fflush(stdout);
}

int runApp() {
  quillet::gtk::GtkShellOptions options;
  options.window.background = {19, 19, 22, 1};
  return quillet::bench::runAppWindow(std::move(options), [](quillet::gtk::GtkShell& shell, const auto&) {
    while (shell.stats().deliveriesHandled == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double ms = msSinceStart(Clock::now());
    if (!gTimingOnly) std::this_thread::sleep_for(kIdle);
    report("quillet window", ms);
    shell.quit();
  });
}

struct Bare {
  std::string name;
  WebKitWebView* view = nullptr;
  double firstRoundTripMs = 0;
};

gboolean reportBare(gpointer data) {
  const auto* bare = static_cast<Bare*>(data);
  report(bare->name, bare->firstRoundTripMs);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void onAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    g_object_unref(v);
  }
  bare->firstRoundTripMs = msSinceStart(Clock::now());
  g_timeout_add_seconds(gTimingOnly ? 0 : static_cast<guint>(kIdle.count()), reportBare, bare);
}

void onPageMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  webkit_web_view_evaluate_javascript(bare->view, "1", -1, nullptr, nullptr, nullptr, onAnswered, bare);
}

int runBare(bool sandboxed) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "Error: cannot open display\n");
    return 1;
  }
  Bare bare;
  bare.name = sandboxed ? "sandboxed bare WebKitGTK window" : "bare WebKitGTK window";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  if (sandboxed) {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    bare.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);
  } else {
    bare.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  }
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(bare.view);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(onPageMessage), &bare);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bare.view));
  webkit_web_view_load_html(bare.view, "<!doctype html><script>window.webkit.messageHandlers.bench.postMessage('x')</script>",
                            "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  gtk_widget_destroy(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "app";
  gTimingOnly = argc > 2 && std::string(argv[2]) == "timing";
  if (mode == "bare" || mode == "bare-sandboxed") return runBare(mode == "bare-sandboxed");
  return runApp();
}
