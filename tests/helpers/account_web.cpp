// quillet-web for the account end-to-end test: the same application behind the browser shell,
// talking to a stand-in account service instead of the built-in one.
//   account_web <account-base-url> <ca-file>
// Prints "quillet-web: <url>" once listening, like quillet-web.
#include <csignal>
#include <cstdio>
#include <thread>

#include "app/App.h"
#include "bridge/Registry.h"
#include "platform/ProcessEnvironment.h"
#include "shell/web/WebShell.h"

int main(int argc, char** argv) {
  quillet::platform::recordProgramPath(argv[0]);
  std::signal(SIGPIPE, SIG_IGN);
  if (argc != 3) {
    std::fprintf(stderr, "usage: account_web <account-base-url> <ca-file>\n");
    return 2;
  }
  quillet::AppOptions options;
  options.logLine = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  options.accountBaseUrl = argv[1];
  options.accountCaFile = argv[2];
  auto app = std::make_unique<quillet::App>(std::move(options));
  quillet::bridge::Registry registry;
  app->bindMethods(registry);

  quillet::web::WebShell shell(registry, {});
  if (auto listening = shell.listen(); !listening) {
    std::fprintf(stderr, "Error: %s\n", listening.error().message.c_str());
    return 1;
  }
  std::printf("quillet-web: %s\n", shell.url().c_str());
  std::fflush(stdout);
  {
    std::jthread startup([&] { app->startup(shell); });
    shell.run();
  }
  app->shutdown();
  return 0;
}
