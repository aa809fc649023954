// quillet: the desktop app. One window showing the embedded page, the App bound behind it.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "app/App.h"
#include "assets/EmbeddedTree.h"
#include "bridge/Registry.h"
#include "platform/ProcessEnvironment.h"
#include "shell/gtk/GtkShell.h"

int main(int, char** argv) {
  quillet::platform::recordProgramPath(argv[0]);
  std::signal(SIGPIPE, SIG_IGN);

  auto app = quillet::NewApp(/*forShell=*/true);
  quillet::bridge::Registry registry;
  app->bindMethods(registry);

  quillet::gtk::GtkShellOptions options;
  options.window.title = "quillet";
  options.window.width = 1024;
  options.window.height = 768;
  options.window.minWidth = 600;
  options.window.minHeight = 400;
  options.window.background = {19, 19, 22, 1};
  options.logLevel = std::string_view(QUILLET_VERSION) == "dev" ? quillet::gtk::LogLevel::Warning
                                                                 : quillet::gtk::LogLevel::Error;
  options.assets = quillet::assets::frontendDist();
  // Beside the program's own file: a launcher link elsewhere must not hide the extension.
  if (auto self = quillet::platform::ownExecutablePath()) {
    options.pageExtensionDir = quillet::gtk::findPageExtensionDir(std::filesystem::path(*self).parent_path().string());
  }
  options.startup = [&app](quillet::ShellContext& ctx) { app->startup(ctx); };

  quillet::gtk::GtkShell shell(registry, std::move(options));
  if (auto ran = shell.run(); !ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().message.c_str());
    return 0;
  }
  app->shutdown();
  return 0;
}
