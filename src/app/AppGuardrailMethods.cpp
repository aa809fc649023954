// App's guardrail methods and the start-up steps that install and watch the guardrail files.
#include <memory>

#include "app/App.h"
#include "core/Home.h"
#include "guardrails/GuardrailInstaller.h"
#include "guardrails/GuardrailsDevWatcher.h"
#include "guardrails/LocalGuardrailsSource.h"

namespace quillet {

namespace {

guardrails::GuardrailInstaller installer() {
  return guardrails::GuardrailInstaller([] { return homeDir(); });
}

}  // namespace

Status App::ExtractGuardrails() { return installer().extract(); }

std::string App::GetGuardrailsZshDir() const { return installer().zshDir(); }

Status App::ReloadGuardrails() {
  std::string source = guardrails::findLocalGuardrailsSourceDir();
  // A checkout's folder lacks what the build makes (the hook program, the rulebook's shell
  // file): the built-in tree goes first, the folder's own files over it.
  Status installed = installer().extract();
  if (installed && !source.empty()) installed = installer().syncFromDir(source);
  if (!installed) return installed;
  return hookConfigAfterReload();
}

// Every reload ends by registering the Claude hook that runs the script just installed.
Status App::hookConfigAfterReload() { return EnsureHookConfig(); }

void App::reloadGuardrailsStep() {
  if (auto status = ReloadGuardrails(); !status) {
    logLine("guardrails setup: " + status.error().message);
    putGuardrailsAside();
  }
  guardrailsSettled_.cancel();
}

bool App::putGuardrailsAside() {
  std::lock_guard lock(guardrailFallbackMu_);
  if (guardrailFallback_) return true;
  auto folder = platform::TempFolder::create("quillet-guardrails-");
  Status extracted = folder ? installer().extractTo(folder->path()) : Status(std::unexpected(folder.error()));
  if (!extracted) {
    logLine("guardrails: the built-in copy could not be put aside either: " + extracted.error().message);
    return false;
  }
  logLine("guardrails: this run uses the built-in copy in " + folder->path());
  guardrails::useGuardrailFallback(folder->path());
  guardrailFallback_.emplace(std::move(*folder));
  return true;
}

void App::startGuardrailWatcherStep() {
  std::string source = guardrails::findLocalGuardrailsSourceDir();
  if (source.empty()) return;
  auto watcher = guardrails::GuardrailsDevWatcher::start(
      source, [this] { return ReloadGuardrails(); }, [this](const std::string& line) { logLine(line); });
  if (!watcher) return;
  // std::function needs a copyable target; the watcher stops when the last copy goes.
  std::shared_ptr<guardrails::GuardrailsDevWatcher> shared = std::move(watcher);
  guardrailsWatchCancel_ = [shared] { shared->stop(); };
}

}  // namespace quillet
