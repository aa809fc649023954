// quillet-web: the application behind the browser shell, on 127.0.0.1 only.
//   quillet-web [--port N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ProcessEnvironment.h"
#include "shell/web/RunWebApp.h"

namespace {

// Leaves `port` as it was when no option is given; with repeated options the last one wins. A
// final "--port" without a value is reported as an unknown argument.
bool parsePort(int argc, char** argv, uint16_t& port, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    if (arg == "--port" && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.rfind("--port=", 0) == 0) {
      value = arg.substr(7);
    } else {
      error = "unknown argument: " + arg + " (usage: quillet-web [--port N])";
      return false;
    }
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    // strtol clamps huge numbers to the range of long, so they fail the range test too. "8080x"
    // stops at the "x" and is refused; 0 is accepted.
    if (value.empty() || *end != '\0' || n < 0 || n > 65535) {
      error = "invalid port: " + value;
      return false;
    }
    port = static_cast<uint16_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  quillet::platform::recordProgramPath(argc > 0 ? argv[0] : nullptr);
  // Writing to a connection the browser has closed would otherwise end the process; now the write
  // fails with EPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  quillet::web::WebShell::Options options;
  std::string error;
  if (!parsePort(argc, argv, options.port, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 2;
  }

  return quillet::web::runWebApp(quillet::NewApp(/*forShell=*/true), options);
}
