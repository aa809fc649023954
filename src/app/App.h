// The application object: owns every subsystem, runs start-up and shut-down, and offers the
// bound methods the page calls (bound in AppBindings.cpp, one line each).
//
// Thread rules: startup() runs once on a background thread the shell starts beside the window;
// shutdown() runs once on the thread that ran the window, after its loop ended; bound methods
// run on the shell's worker threads, several at once, possibly while startup() still runs.
// The session tables (terminal, chat, Codex) lock themselves inside their subsystems; App holds
// no lock of its own over them.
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

#include "aliases/AliasManager.h"
#include "account/AccountRecords.h"
#include "app/DirectoryListing.h"
#include "app/ForwardingEventSink.h"
#include "core/CancelSignal.h"
#include "core/Result.h"
#include "core/ShellContext.h"
#include "guard/Boundary.h"
#include "guardrails/Paths.h"
#include "platform/TempFolder.h"
#include "setup/DependencyCatalog.h"
#include "tabs/SavedTabs.h"
#include "trash/TrashedItems.h"
#include "skills/SkillCatalog.h"
#include "terminal/SlashCommands.h"

namespace quillet {

namespace account {
class AccountClient;
}
namespace bridge {
class Registry;
}
namespace chat {
class ChatManager;
}
namespace guard {
class EntryDoor;
class Supervisor;
}  // namespace guard
namespace platform {
class ProcessRunner;
class SecretStore;
class SpawnGuard;
}  // namespace platform
namespace python {
class PythonEnvironment;
}
namespace codex {
class CodexManager;
}
namespace terminal {
class TerminalService;
}
namespace updater {
class SelfUpdater;
class UpdateFramework;
struct UpdateInfo;
}  // namespace updater
namespace skills {
struct SkillDeps;
struct RemoverDeps;
}
namespace setup {
class DependencyChecker;
class DependencyStatus;
class InstallerEnvironment;
class InstallQueue;
class MockSetup;
class SetupService;
class SingleInstalls;
}

struct AppOptions {
  // Where start-up problems are written (one line each). Standard error in the product.
  std::function<void(const std::string&)> logLine;
  // The account service: "" means the build's address (QUILLET_ACCOUNT_BASE_URL) and the
  // system's trust store. Only test programs set these.
  std::string accountBaseUrl = {};
  std::string accountCaFile = {};
  // The update site: "" means the build's address (QUILLET_UPDATE_BASE_URL) and the system's
  // trust store. Only test programs set these.
  std::string updateBaseUrl = {};
  std::string updateCaFile = {};
  // Tabs and AI sessions asked for before start-up has installed the guardrail tree wait for it
  // (the product's shells start the page and start-up together). Tests that never call
  // startup() leave it off.
  bool launchesWaitForGuardrails = false;
  // Start-up chores nobody waits for (the Python environment check, the Claude update) begin
  // this long after start-up: the first seconds belong to the window and the user's first tab.
  // An app that quits sooner leaves them to its next start. Tests set 0.
  std::chrono::milliseconds startupChoreDelay{10000};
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

  // ---- bound methods: account ----
  bool IsAuthenticated();
  Result<account::AuthUser> Register(const std::string& email, const std::string& password, const std::string& name);
  Result<account::AuthUser> LoginWithPassword(const std::string& email, const std::string& password);
  Result<account::AuthUser> StartOAuthFlow(const std::string& provider);
  void CancelOAuthFlow();
  Result<account::UserInfo> GetCurrentUser();
  void Logout();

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
  bool InstallNeedsPassword(const std::vector<std::string>& ids);
  Status EnsurePythonVenv();
  Status InstallPythonPackages(const std::vector<std::string>& names);
  bool PythonModuleExists(const std::string& name);
  std::vector<setup::Dependency> MockCheckDependencies();
  setup::DepsReadyStatus MockAreDepsReady() const;
  bool MockWereDepsSkipped() const;
  Status MockMarkDepsComplete();
  bool MockIsXcodeInstalled() const;
  Status MockTriggerXcodeInstall();

  // ---- bound methods: the install queue, single and AI-tool installs (mock twins included) ----
  void RunQueuedInstalls(const std::vector<std::string>& ids);
  void RunQueuedInstallsWithPassword(const std::vector<std::string>& ids, const std::string& password);
  bool ValidateSudoPassword(const std::string& password);
  Status RunSetupInstall(const std::string& id);
  Status RunAIToolInstall(const std::string& id);
  Status WriteToSetup(const std::string& id, const std::string& data);
  Status WriteToAISetup(const std::string& id, const std::string& data);
  Status ResizeSetup(int rows, int cols);
  Status MockRunSetupInstall(const std::string& id);
  Status MockRunAIToolInstall(const std::string& id);
  void MockRunQueuedInstalls(const std::vector<std::string>& ids);

  // ---- bound methods: guardrails ----
  Status ExtractGuardrails();
  Status ReloadGuardrails();
  std::string GetGuardrailsZshDir() const;
  // "" while AI tools run under the guard below the shell (or will, once one starts); else the
  // one line the Protections page shows: "The guard below the shell is not available on this
  // system: <reason>" (the text guardrails still run).
  std::string GetGuardStatus();
  // The workspace boundary as the Protections page shows it: the places AI tools may write to
  // besides the workspace, and why this system cannot enforce it ("" when it can).
  guard::BoundaryInfo GetBoundaryInfo();

  // ---- bound methods: AI-side guardrails (Claude hook, Codex rules) ----
  Status EnsureHookConfig();
  Status EnsureCodexRules();
  Status RemoveCodexRules();

  // ---- bound methods: skills (AppSkillMethods.cpp) ----
  Status ExtractSkills();
  std::vector<skills::BundledSkill> GetBundledSkills() const;
  std::string GetSkillsDir() const;
  Status RegisterBundledSkill(const std::string& skillId);
  Status InstallSkillMD(const std::string& skillId, const std::string& content);
  void RepairBundledSkillRegistrations();
  Status UninstallSkill(const std::string& skillId);
  Status UninstallSkillMD(const std::string& skillId);

  // ---- bound methods: terminal sessions ----
  Status CreateSession(const std::string& id, const std::string& workDir);
  Status CreateSessionWithStartup(const std::string& id, const std::string& workDir,
                                  const std::string& startupCommand);
  Status WriteToSession(const std::string& id, const std::string& data);
  Status ResizeSession(const std::string& id, int rows, int cols);
  Status CloseSession(const std::string& id);
  bool SessionHasRunningProgram(const std::string& id) const;
  void SetPtyDebug(bool on);
  std::string GetPtyDebugDir() const;

  // ---- bound methods: tabs kept for the next start (unless "restoreTabs" is "false") ----
  // The tabs the last run kept, with a notice for what could not be read; none while off.
  tabs::RestoredTabs LoadSavedTabs();
  // Keeps what the tab shows; the folder is read from the tab's shell here. Nothing while off.
  Status SaveTab(const std::string& id, const std::string& kind, const std::string& title, const std::string& aiTool,
                 const std::string& launch, const std::string& chatSessionId, const std::string& screen);
  Status SaveTabLayout(const std::vector<std::string>& ids, const std::string& activeId);
  // Deletes every kept tab file.
  Status ForgetSavedTabs();

  // ---- bound methods: what the guardrails moved to the Trash ----
  Result<std::vector<trash::TrashedItem>> ListTrashedItems();
  Result<std::string> RestoreTrashedItem(const std::string& id);
  // ---- bound methods: chat injection, slash commands, shell aliases ----
  Status WriteChatMessage(const std::string& id, const std::string& text);
  Result<std::string> RunChatParserTest(const std::string& prompt, int waitSeconds);
  std::vector<terminal::CommandInfo> GetAvailableCommands() const;
  Result<std::string> GetCommandContent(const std::string& name) const;
  Result<std::vector<aliases::ShellAlias>> GetAliases() const;
  Status SaveAlias(const std::string& name, const std::string& command);
  Status DeleteAlias(const std::string& name);
  std::vector<aliases::SuggestedAlias> GetSuggestedAliases() const;
  Result<std::string> CheckAliasConflict(const std::string& name) const;
  // ---- bound methods: Codex app-server sessions ----
  Status CreateCodexSession(const std::string& id, const std::string& workDir);
  Status SendCodexMessage(const std::string& id, const std::string& text);
  Status InterruptCodex(const std::string& id);
  void CloseCodexSession(const std::string& id);
  // ---- bound methods: structured chat sessions ----
  Status CreateChatSession(const std::string& id, const std::string& workDir);
  // The same, continuing the assistant's own conversation `conversationId` (as it reported it).
  // Error: "invalid conversation id" for anything the CLI does not report as one
  // (chat::isConversationId).
  Status ResumeChatSession(const std::string& id, const std::string& workDir, const std::string& conversationId);
  Status SendChatMessage(const std::string& id, const std::string& text);
  Status RespondToChatApproval(const std::string& id, const std::string& approvalId, const std::string& decision);
  Status InterruptChat(const std::string& id);
  Status CloseChatSession(const std::string& id);

  // ---- bound methods: self-update and the update framework (AppUpdateMethods.cpp) ----
  Result<updater::UpdateInfo> CheckForUpdate();
  Status DownloadAndApplyUpdate(const std::string& url, const std::string& expectedSha256);
  Status CheckForUpdates();

  // The PTY session registry; installers register their own terminals in it.
  terminal::TerminalService& terminal() { return *terminal_; }

  // The setup file and workspace, for subsystems that read or rewrite them (its store's lock
  // serialises every rewrite of the setup file in the process).
  setup::SetupService& setupService() { return *setup_; }

 private:
  void logLine(const std::string& line) const;
  // The home, workspace and boundary every guarded launch (tab, chat, Codex) starts from.
  guardrails::GuardedLaunch guardedLaunch();
  // The guard for one new AI tool's process tree, the supervisor started on first use; null
  // when this system cannot run it (said once in the log; see GuardUnavailableReason). The
  // tree's refusal lines go to `onLine`.
  // `boundary` is the tree's workspace boundary (boundaryForTree), null when it has none.
  std::shared_ptr<platform::SpawnGuard> guardForTree(const std::string& workspace,
                                                     std::shared_ptr<const platform::LandlockRuleset> boundary,
                                                     std::function<void(const std::string&)> onLine);
  // What tab `tab`'s tool wrappers need to put the guard on the tools typed there; empty when
  // the guard or its door does not run.
  guardrails::GuardEntry guardEntryFor(const std::string& tab);
  // Under guardMu_: the supervisor and the door, tried once.
  void startGuardLocked();
  // Stops the door (no tab's tool enters the guard from then on) and joins its thread.
  void closeGuardDoor();
  // The workspace boundary for one new AI tool's tree, decided now: null when `launch` does
  // not ask for it (the switch off, or no workspace) or when this kernel cannot enforce it
  // (said once in the log; GetBoundaryInfo tells the page). Error: it could not be built
  // ("workspace boundary: <reason>") — the tree must not start without it.
  Result<std::shared_ptr<const platform::LandlockRuleset>> boundaryForTree(const guardrails::GuardedLaunch& launch);
  // The boundary's table for this user.
  std::vector<guard::WritablePlace> boundaryPlaces() const;

  // Start-up steps, in order. A step whose subsystem has not arrived yet is a named no-op.
  void extractSkillsStep();
  void repairSkillRegistrationsStep();
  void reloadGuardrailsStep();
  // Puts the built-in guardrail tree in a private folder and points launches at it, once;
  // false when even that failed.
  bool putGuardrailsAside();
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
  skills::SkillDeps skillDeps() const;
  skills::RemoverDeps skillRemoverDeps() const;

  AppOptions options_;
  std::atomic<ShellContext*> ctx_{nullptr};
  ForwardingEventSink events_;

  std::function<void()> guardrailsWatchCancel_;
  // "Cancelled" once start-up has installed the guardrail tree, or, when it could not, put the
  // built-in copy aside in guardrailFallback_ (a private folder for this run); launches wait for it.
  CancelSignal guardrailsSettled_;
  std::mutex guardrailFallbackMu_;
  std::optional<platform::TempFolder> guardrailFallback_;
  std::unique_ptr<setup::SetupService> setup_;
  std::unique_ptr<platform::SecretStore> secrets_;
  std::unique_ptr<account::AccountClient> account_;  // after secrets_, which it uses
  std::unique_ptr<platform::ProcessRunner> runner_;
  // What the setup rows mean on this system, and how installers are started.
  std::unique_ptr<setup::InstallerEnvironment> installEnv_;
  std::unique_ptr<setup::DependencyChecker> depChecker_;
  std::unique_ptr<setup::DependencyStatus> depStatus_;
  std::unique_ptr<python::PythonEnvironment> python_;
  // Before the sessions: it goes after them, so no guarded tree of ours loses its supervisor
  // while we still talk to it (once gone, their trapped calls fail).
  std::mutex guardMu_;
  bool guardTried_ = false;
  std::string guardUnavailable_;  // why the guard does not run; "" while it does
  std::unique_ptr<guard::Supervisor> guard_;
  bool boundaryTried_ = false;       // under guardMu_
  std::string boundaryUnavailable_;  // why this kernel cannot enforce the boundary; "" when it can
  // After events_: its readers emit until they are joined in its destructor.
  std::unique_ptr<terminal::TerminalService> terminal_;
  // After terminal_ and guard_, which its thread uses; under guardMu_.
  std::unique_ptr<guard::EntryDoor> guardDoor_;
  std::unique_ptr<tabs::SavedTabs> savedTabs_;
  bool restoreTabsOn() const;
  void keepTabFolders();
  // The installers: after what they use, so they are stopped and joined first.
  std::unique_ptr<setup::MockSetup> mockSetup_;
  std::unique_ptr<setup::InstallQueue> installQueue_;
  std::unique_ptr<setup::SingleInstalls> singleInstalls_;
  aliases::AliasManager aliases_;
  // After events_, guard_ and terminal_: their sessions emit, run under the guard and (Codex)
  // ask the terminal for ids in use until they are joined in their destructors.
  std::unique_ptr<chat::ChatManager> chat_;
  std::unique_ptr<codex::CodexManager> codex_;
  mutable std::mutex mockXcodeMu_;  // guards mockXcodeStart_
  std::optional<std::chrono::steady_clock::time_point> mockXcodeStart_;  // the simulated install began
  // The self-updater and the desktop's update framework on it; after terminal_ and setup_,
  // which the framework asks whether tabs are busy and what the user prefers.
  std::unique_ptr<updater::SelfUpdater> updater_;
  std::unique_ptr<updater::UpdateFramework> updateFramework_;
  void makeUpdater();
  void shutdownUpdater();
  // Ensures the Python environment at start-up; declared after everything it uses, so that it
  // is joined before they go away.
  std::jthread pythonSetupTask_;
};

// The account client an App of these options uses.
std::unique_ptr<account::AccountClient> makeAccountClient(platform::SecretStore& secrets, EventSink& events,
                                                          const AppOptions& options);

// Creates the one App with its default subsystems.
// `forShell`: the product's shells, which start the page and start-up together, so tabs asked
// for early wait for the guardrails (AppOptions::launchesWaitForGuardrails).
std::unique_ptr<App> NewApp(bool forShell = false);

}  // namespace quillet
