// The application object: owns every subsystem, runs start-up and shut-down, and offers the
// bound methods the page calls (bound in AppBindings.cpp, one line each).
//
// Thread rules: startup() runs once on a background thread the shell starts beside the window;
// shutdown() runs once on the thread that ran the window, after its loop ended; bound methods
// run on the shell's worker threads, several at once, possibly while startup() still runs.
// Locks: `mu_` guards the Codex session table and `chatMu_` the chat session table; shutdown
// takes mu_ first, the only nesting allowed.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/DirectoryListing.h"
#include "app/ForwardingEventSink.h"
#include "core/Result.h"
#include "core/ShellContext.h"
#include "setup/DependencyCatalog.h"

namespace quillet {

namespace bridge {
class Registry;
}
namespace chat {
class ChatManager;
}
namespace platform {
class ProcessRunner;
class SecretStore;
}  // namespace platform
namespace python {
class PythonEnvironment;
}
namespace terminal {
class TerminalService;
}
namespace setup {
class DependencyChecker;
class DependencyStatus;
class SetupService;
}

struct AppOptions {
  // Where start-up problems are written (one line each). Standard error in the product.
  std::function<void(const std::string&)> logLine;
};

class App {
 public:
  explicit App(AppOptions options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void startup(ShellContext& ctx);
  void shutdown();

  // Every bound method, one line each.
  void bindMethods(bridge::Registry& registry);

  // The sink subsystems emit through; live once startup() stored the context.
  EventSink& events() { return events_; }
  ShellContext* context() const { return ctx_.load(std::memory_order_acquire); }

  // ---- bound methods: core ----
  std::string GetVersion() const;

  // ---- bound methods: file-system, secret-store and device helpers ----
  std::string GetHomeDir() const;
  std::string GetAppDir() const;
  bool DirectoryExists(const std::string& path) const;
  bool FileExists(const std::string& path) const;
  Status CreateDirectory(const std::string& path) const;
  Result<std::vector<FileEntry>> ListDirectory(const std::string& path) const;
  bool CheckCommandExists(const std::string& name) const;
  Status StoreSecret(const std::string& key, const std::string& secret);
  Result<std::string> GetSecret(const std::string& key);
  bool HasSecret(const std::string& key);
  Status DeleteSecret(const std::string& key);

  // ---- bound methods: setup state, workspace and preferences ----
  bool IsMockMode() const;
  bool IsSetupComplete() const;
  Status CompleteSetup();
  Status ResetSetup();
  Status CompleteOnboarding(const std::string& workspacePath, const std::vector<std::string>& aiTools,
                            bool depsSkipped);
  std::string GetSetupWorkspace();
  Result<std::string> SelectDirectory();
  Status SaveWorkspace(const std::string& path);
  Status SavePreference(const std::string& key, const std::string& value);
  std::string GetPreference(const std::string& key) const;

  // ---- bound methods: dependency checks, install estimates, managed Python environment ----
  // Each real method answers its Mock twin while mock mode is on.
  std::vector<setup::Dependency> CheckDependencies();
  setup::DepsReadyStatus AreDepsReady();
  bool WereDepsSkipped() const;
  Status MarkDepsComplete();
  bool IsXcodeInstalled();
  Status TriggerXcodeInstall();
  std::map<std::string, int> GetInstallEstimates() const;
  Status EnsurePythonVenv();
  Status InstallPythonPackages(const std::vector<std::string>& names);
  bool PythonModuleExists(const std::string& name);
  std::vector<setup::Dependency> MockCheckDependencies();
  setup::DepsReadyStatus MockAreDepsReady() const;
  bool MockWereDepsSkipped() const;
  Status MockMarkDepsComplete();
  bool MockIsXcodeInstalled() const;
  Status MockTriggerXcodeInstall();

  // ---- bound methods: guardrails ----
  Status ExtractGuardrails();
  Status ReloadGuardrails();
  std::string GetGuardrailsZshDir() const;

  // ---- bound methods: AI-side guardrails (Claude hook, Codex rules) ----
  Status EnsureHookConfig();
  Status EnsureCodexRules();
  Status RemoveCodexRules();

  // ---- bound methods: terminal sessions ----
  Status CreateSession(const std::string& id, const std::string& workDir);
  Status CreateSessionWithStartup(const std::string& id, const std::string& workDir,
                                  const std::string& startupCommand);
  Status WriteToSession(const std::string& id, const std::string& data);
  Status ResizeSession(const std::string& id, int rows, int cols);
  Status CloseSession(const std::string& id);
  void SetPtyDebug(bool on);
  std::string GetPtyDebugDir() const;

  // ---- bound methods: structured chat sessions ----
  Status CreateChatSession(const std::string& id, const std::string& workDir);
  Status SendChatMessage(const std::string& id, const std::string& text);
  Status RespondToChatApproval(const std::string& id, const std::string& approvalId, const std::string& decision);
  Status InterruptChat(const std::string& id);
  Status CloseChatSession(const std::string& id);

  // The PTY session registry; installers register their own terminals in it.
  terminal::TerminalService& terminal() { return *terminal_; }

  // The setup file and workspace, for subsystems that read or rewrite them (its store's lock
  // serialises every rewrite of the setup file in the process).
  setup::SetupService& setupService() { return *setup_; }

 private:
  void logLine(const std::string& line) const;

  // Start-up steps, in order. A step whose subsystem has not arrived yet is a named no-op.
  void extractSkillsStep();
  void repairSkillRegistrationsStep();
  void reloadGuardrailsStep();
  void ensureCodexRulesStep();
  void startGuardrailWatcherStep();
  // The Claude hook registration (EnsureHookConfig) that ends every guardrail reload.
  Status hookConfigAfterReload();
  void ensurePythonEnvironmentStep();
  void startPythonEnvironmentTask();
  // Waits for the start-up Python environment task, if one runs.
  void waitForPythonEnvironmentTask();
  void startUpdateFrameworkStep();
  void autoUpdateClaudeStep();

  // CloseSession ends a Codex and a chat session of the same id before the terminal; seams
  // until those sessions exist.
  void closeCodexSessionOf(const std::string& id);
  void closeChatSessionOf(const std::string& id);

  AppOptions options_;
  std::atomic<ShellContext*> ctx_{nullptr};
  ForwardingEventSink events_;

  std::mutex mu_;       // guards the Codex session table
  std::mutex chatMu_;   // guards the chat session table
  std::function<void()> guardrailsWatchCancel_;
  std::unique_ptr<setup::SetupService> setup_;
  std::unique_ptr<platform::SecretStore> secrets_;
  std::unique_ptr<platform::ProcessRunner> runner_;
  std::unique_ptr<setup::DependencyChecker> depChecker_;
  std::unique_ptr<setup::DependencyStatus> depStatus_;
  std::unique_ptr<python::PythonEnvironment> python_;
  // After events_: its readers emit until they are joined in its destructor.
  std::unique_ptr<terminal::TerminalService> terminal_;
  // After events_ and chatMu_: its sessions emit until they are joined in its destructor.
  std::unique_ptr<chat::ChatManager> chat_;
  mutable std::mutex mockXcodeMu_;  // guards mockXcodeStart_
  std::optional<std::chrono::steady_clock::time_point> mockXcodeStart_;  // the simulated install began
  // Ensures the Python environment at start-up; declared after everything it uses, so that it
  // is joined before they go away.
  std::jthread pythonSetupTask_;
};

// Creates the one App with its default subsystems.
std::unique_ptr<App> NewApp();

}  // namespace quillet
