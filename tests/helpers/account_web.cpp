// quillet-web for the account end-to-end test: the same application behind the browser shell,
// talking to a stand-in account service instead of the built-in one.
//   account_web <account-base-url> <ca-file>
// Prints "quillet-web: <url>" once listening, like quillet-web.
#include <csignal>
#include <cstdio>

#include "app/App.h"
#include "platform/ProcessEnvironment.h"
#include "shell/web/RunWebApp.h"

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
  return quillet::web::runWebApp(std::make_unique<quillet::App>(std::move(options)), {});
}
