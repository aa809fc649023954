/*
 * Wires an App to a WebShell and holds the calling thread for the loop's whole life.
 */
#include "shell/web/RunWebApp.h"

#include <cstdio>
#include <thread>

#include "bridge/Registry.h"

namespace quillet::web {

int runWebApp(std::unique_ptr<App> app, WebShell::Options options) {
  bridge::Registry registry;
  app->bindMethods(registry);

  WebShell shell(registry, options);
  if (auto listening = shell.listen(); !listening) {
    std::fprintf(stderr, "Error: %s\n", listening.error().message.c_str());
    return 0;
  }

  std::printf("quillet-web: %s\n", shell.url().c_str());
  std::fflush(stdout);

  {
    // The jthread joins at the closing brace, so startup() has returned before shutdown() begins.
    std::jthread startup([&] { app->startup(shell); });
    shell.run();
  }
  app->shutdown();
  return 0;
}

}  // namespace quillet::web
