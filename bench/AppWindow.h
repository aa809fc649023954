// The app as the desktop entry point builds it (real page, real bound methods) in a window,
// with a benchmark's own driver running beside the app's start-up.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "app/App.h"
#include "assets/EmbeddedTree.h"
#include "bridge/Registry.h"
#include "shell/gtk/GtkShell.h"

namespace quillet::bench {

// This build's page extension, as the installed app finds its own; QUILLET_BENCH_ROUTE=script
// measures the script-call route instead.
inline std::string pageExtensionDir() {
  const char* route = std::getenv("QUILLET_BENCH_ROUTE");
  return route && std::string_view(route) == "script" ? "" : QUILLET_PAGE_EXTENSION_DIR;
}

// `drive` runs on its own thread once the window is up; it ends the window with quit().
inline int runAppWindow(gtk::GtkShellOptions options,
                        const std::function<void(gtk::GtkShell&, const bridge::Registry&)>& drive) {
  auto app = NewApp();
  bridge::Registry registry;
  app->bindMethods(registry);
  options.assets = assets::frontendDist();
  if (options.pageExtensionDir.empty()) options.pageExtensionDir = pageExtensionDir();
  gtk::GtkShell* shellPtr = nullptr;
  options.startup = [&](ShellContext& ctx) {
    std::jthread driver([&] { drive(*shellPtr, registry); });
    app->startup(ctx);
  };
  gtk::GtkShell shell(registry, std::move(options));
  shellPtr = &shell;
  if (auto ran = shell.run(); !ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().message.c_str());
    return 1;
  }
  app->shutdown();
  return 0;
}

}  // namespace quillet::bench
