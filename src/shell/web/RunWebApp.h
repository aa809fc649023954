// Serves one App through the browser shell until it is told to stop: binds the methods, listens,
// prints the "quillet-web: <url>" line, runs start-up beside the loop and shut-down after it.
// Shared by quillet-web and the test-only entry programs built like it.
#pragma once

#include <memory>

#include "app/App.h"
#include "shell/web/WebShell.h"

namespace quillet::web {

// The process's exit status: 0 once the loop has ended, or when listening failed (the failure
// is one "Error: …" line on standard error, as every entry point reports it).
int runWebApp(std::unique_ptr<App> app, WebShell::Options options);

}  // namespace quillet::web
