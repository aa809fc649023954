// The desktop shell: one GtkApplication window holding a WebKit web view that shows the
// embedded page from quillet://app/, with the bridge, the menu bar, the folder chooser and quit.
//
// Thread rules: run() on the main thread, which becomes the loop thread until the window's
// loop ends; everything else may be called from any thread, with the exceptions noted.
// Lifecycle: run() builds the window, loads the page and starts the startup hook on a
// background thread beside it; the loop ends when the window closes or quit() is called; run()
// then closes the outbox (no emitter stays blocked), releases waiting choosers, joins the
// startup thread and destroys the window before it returns. The destructor joins the call
// workers before anything they could touch goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "assets/EmbeddedTree.h"
#include "bridge/Registry.h"
#include "core/Result.h"
#include "core/ShellContext.h"

namespace quillet::gtk {

struct Rgba {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;  // 0-255
};

struct WindowOptions {
  std::string title = "quillet";
  int width = 1024;
  int height = 768;
  int minWidth = 600;
  int minHeight = 400;
  Rgba background;
};

enum class LogLevel { Warning, Error };

struct GtkShellOptions {
  WindowOptions window;
  // The page, served as quillet://app/; index.html is its entry. Static data only.
  assets::EmbeddedTree assets;
  // GLib/GTK/WebKit log messages less severe than this are dropped.
  LogLevel logLevel = LogLevel::Error;
  size_t watermark = 0;  // 0: the outbox default
  // Runs once on a background thread right after the window is shown.
  std::function<void(ShellContext&)> startup;
  // Web inspector and console output; test and development builds only.
  bool developerExtras = false;
  // The folder holding the page extension (libquillet-page.so), which carries deliveries to
  // the page as bytes; see findPageExtensionDir. Empty, or a folder without it: deliveries go
  // as script calls, in text.
  std::string pageExtensionDir;
};

// The page extension's folder beside the program in `programDir`: web-extensions/ in a build
// tree, ../lib/web-extensions/ in the installed bundle. "" when neither holds it.
std::string findPageExtensionDir(const std::string& programDir);

class GtkShell final : public ShellContext {
 public:
  GtkShell(const bridge::Registry& registry, GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Runs the window until it closes or quit(). Fails without a display. Main thread, once.
  Status run();

  EventSink& events() override;
  // Not on the loop thread. Returns "" on cancel and when the window closes first.
  Result<std::string> chooseDirectory(const std::string& title) override;
  void quit() override;
  // The "Check for Updates..." item and the update dialogs over the window.
  UpdatePresenter* updatePresenter() override;

  // Runs `look` on the loop thread with the live window and waits for it; returns false when
  // the window is not (or no longer) there. Not on the loop thread. For tests and benchmarks.
  bool inspect(std::function<void(GtkApplication*, GtkWindow*, WebKitWebView*)> look);

  struct Stats {
    size_t pendingBytes;
    size_t peakPendingBytes;
    size_t watermark;
    uint64_t deliveriesHandled;  // deliveries whose page handlers have finished, all pages
  };
  Stats stats() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::gtk
