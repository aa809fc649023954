// The page-facing method table: one line per bound method.
#include "app/App.h"
#include "bridge/Registry.h"
#include "updater/UpdateRecords.h"

namespace quillet {

// Fills the registry with the calls the page can make. Each entry ties a public name to a small
// lambda that takes its arguments by value and forwards them to the App method of the same name,
// so a new method needs both a member function and an entry here. The lambdas capture the raw this
// pointer, so the App must outlive every use of the registry. The final keepInOrder call repeats
// four of the names as strings, so renaming one of those bindings means changing it there too.
void App::bindMethods(bridge::Registry& r) {
  r.bind("GetVersion", [this] { return GetVersion(); });

  r.bind("GetHomeDir", [this] { return GetHomeDir(); });
  r.bind("GetAppDir", [this] { return GetAppDir(); });
  r.bind("DirectoryExists", [this](std::string path) { return DirectoryExists(path); });
  r.bind("FileExists", [this](std::string path) { return FileExists(path); });
  r.bind("CreateDirectory", [this](std::string path) { return CreateDirectory(path); });
  r.bind("ListDirectory", [this](std::string path) { return ListDirectory(path); });
  r.bind("CheckCommandExists", [this](std::string name) { return CheckCommandExists(name); });
  // Key comes first, then secret. Both are strings, so swapping them would still compile and would
  // pass the secret as the key.
  r.bind("StoreSecret", [this](std::string key, std::string secret) { return StoreSecret(key, secret); });
  r.bind("GetSecret", [this](std::string key) { return GetSecret(key); });
  r.bind("HasSecret", [this](std::string key) { return HasSecret(key); });
  r.bind("DeleteSecret", [this](std::string key) { return DeleteSecret(key); });

  r.bind("IsAuthenticated", [this] { return IsAuthenticated(); });
  // The order is email, password, name, the same as in App::Register. The three share one type, so
  // the compiler can't notice a mix-up.
  r.bind("Register", [this](std::string email, std::string password, std::string name) { return Register(email, password, name); });
  r.bind("LoginWithPassword", [this](std::string email, std::string password) { return LoginWithPassword(email, password); });
  r.bind("StartOAuthFlow", [this](std::string provider) { return StartOAuthFlow(provider); });
  // This lambda has no return because the method is void: the caller gets no status back and can't
  // tell from this call whether a flow was running. Logout below works the same way.
  r.bind("CancelOAuthFlow", [this] { CancelOAuthFlow(); });
  r.bind("GetCurrentUser", [this] { return GetCurrentUser(); });
  r.bind("Logout", [this] { Logout(); });

  r.bind("IsMockMode", [this] { return IsMockMode(); });
  r.bind("IsSetupComplete", [this] { return IsSetupComplete(); });
  r.bind("CompleteSetup", [this] { return CompleteSetup(); });
  r.bind("ResetSetup", [this] { return ResetSetup(); });
  // The only entry here that mixes a string, a list and a flag. All three go on in the same order,
  // and skipped is passed along as a value rather than choosing a different method.
  r.bind("CompleteOnboarding", [this](std::string ws, std::vector<std::string> tools, bool skipped) { return CompleteOnboarding(ws, tools, skipped); });
  r.bind("GetSetupWorkspace", [this] { return GetSetupWorkspace(); });
  r.bind("SelectDirectory", [this] { return SelectDirectory(); });
  r.bind("SaveWorkspace", [this](std::string path) { return SaveWorkspace(path); });
  r.bind("SavePreference", [this](std::string key, std::string value) { return SavePreference(key, value); });
  // Creating or resuming a chat reads the key skipPermissions through this same method, and
  // EnsureCodexRules hands it to the rules as their lookup. A change to how keys are looked up
  // therefore reaches beyond the page.
  r.bind("GetPreference", [this](std::string key) { return GetPreference(key); });

  r.bind("CheckDependencies", [this] { return CheckDependencies(); });
  r.bind("AreDepsReady", [this] { return AreDepsReady(); });
  r.bind("WereDepsSkipped", [this] { return WereDepsSkipped(); });
  r.bind("MarkDepsComplete", [this] { return MarkDepsComplete(); });
  r.bind("IsXcodeInstalled", [this] { return IsXcodeInstalled(); });
  r.bind("TriggerXcodeInstall", [this] { return TriggerXcodeInstall(); });
  r.bind("GetInstallEstimates", [this] { return GetInstallEstimates(); });
  r.bind("InstallNeedsPassword", [this](std::vector<std::string> ids) { return InstallNeedsPassword(ids); });
  r.bind("EnsurePythonVenv", [this] { return EnsurePythonVenv(); });
  r.bind("InstallPythonPackages", [this](std::vector<std::string> names) { return InstallPythonPackages(names); });
  r.bind("PythonModuleExists", [this](std::string name) { return PythonModuleExists(name); });
  // The Mock entries are bound unconditionally next to the real ones, under names of their own.
  // This table doesn't consult IsMockMode to pick between them; the name that is called decides
  // which method runs.
  r.bind("MockCheckDependencies", [this] { return MockCheckDependencies(); });
  r.bind("MockAreDepsReady", [this] { return MockAreDepsReady(); });
  r.bind("MockWereDepsSkipped", [this] { return MockWereDepsSkipped(); });
  r.bind("MockMarkDepsComplete", [this] { return MockMarkDepsComplete(); });
  r.bind("MockIsXcodeInstalled", [this] { return MockIsXcodeInstalled(); });
  r.bind("MockTriggerXcodeInstall", [this] { return MockTriggerXcodeInstall(); });

  // Nothing is returned for a queued run, so its outcome can't be read from this call.
  // RunSetupInstall and RunAIToolInstall, which take a single id, do return a result.
  r.bind("RunQueuedInstalls", [this](std::vector<std::string> ids) { RunQueuedInstalls(ids); });
  // The variant with a password is a separate name instead of an optional argument. The ids stay
  // first and the password follows.
  r.bind("RunQueuedInstallsWithPassword", [this](std::vector<std::string> ids, std::string password) { RunQueuedInstallsWithPassword(ids, password); });
  r.bind("ValidateSudoPassword", [this](std::string password) { return ValidateSudoPassword(password); });
  r.bind("RunSetupInstall", [this](std::string id) { return RunSetupInstall(id); });
  r.bind("RunAIToolInstall", [this](std::string id) { return RunAIToolInstall(id); });
  r.bind("WriteToSetup", [this](std::string id, std::string data) { return WriteToSetup(id, data); });
  r.bind("WriteToAISetup", [this](std::string id, std::string data) { return WriteToAISetup(id, data); });
  // Rows come before columns, as in ResizeSession. A terminal 80 wide and 24 high is sent as 24,
  // 80; both are int, so the reverse would compile too. Unlike ResizeSession, no id is taken.
  r.bind("ResizeSetup", [this](int rows, int cols) { return ResizeSetup(rows, cols); });
  r.bind("MockRunSetupInstall", [this](std::string id) { return MockRunSetupInstall(id); });
  r.bind("MockRunAIToolInstall", [this](std::string id) { return MockRunAIToolInstall(id); });
  r.bind("MockRunQueuedInstalls", [this](std::vector<std::string> ids) { MockRunQueuedInstalls(ids); });

  r.bind("ExtractGuardrails", [this] { return ExtractGuardrails(); });
  r.bind("ReloadGuardrails", [this] { return ReloadGuardrails(); });
  r.bind("GetGuardrailsZshDir", [this] { return GetGuardrailsZshDir(); });
  r.bind("GetGuardStatus", [this] { return GetGuardStatus(); });
  r.bind("GetBoundaryInfo", [this] { return GetBoundaryInfo(); });

  r.bind("EnsureHookConfig", [this] { return EnsureHookConfig(); });
  // The same method also runs in ensureCodexRulesStep, which writes a failure to the log and
  // carries on. Called from here, the Status goes back to the caller instead.
  r.bind("EnsureCodexRules", [this] { return EnsureCodexRules(); });
  r.bind("RemoveCodexRules", [this] { return RemoveCodexRules(); });

  r.bind("ExtractSkills", [this] { return ExtractSkills(); });
  r.bind("GetBundledSkills", [this] { return GetBundledSkills(); });
  r.bind("GetSkillsDir", [this] { return GetSkillsDir(); });
  r.bind("RegisterBundledSkill", [this](std::string id) { return RegisterBundledSkill(id); });
  r.bind("InstallSkillMD", [this](std::string id, std::string content) { return InstallSkillMD(id, content); });
  // Void, unlike the skill entries around it, so a repair that fails has no way to show in the
  // result of this call.
  r.bind("RepairBundledSkillRegistrations", [this] { RepairBundledSkillRegistrations(); });
  r.bind("UninstallSkill", [this](std::string id) { return UninstallSkill(id); });
  r.bind("UninstallSkillMD", [this](std::string id) { return UninstallSkillMD(id); });
  // Equivalent to ResumeChatSession with an empty conversation id, since App::CreateChatSession
  // simply makes that call.
  r.bind("CreateChatSession", [this](std::string id, std::string workDir) { return CreateChatSession(id, workDir); });
  // An empty conversationId is accepted and means there is nothing to resume. A non-empty one must
  // pass the id check, or the call fails before any session is created.
  r.bind("ResumeChatSession", [this](std::string id, std::string workDir, std::string conversationId) {
    return ResumeChatSession(id, workDir, conversationId);
  });
  r.bind("SendChatMessage", [this](std::string id, std::string text) { return SendChatMessage(id, text); });
  // Three strings in a row: the session, the approval being answered, then the decision. They
  // reach the chat manager in that order.
  r.bind("RespondToChatApproval", [this](std::string id, std::string approvalId, std::string decision) { return RespondToChatApproval(id, approvalId, decision); });
  r.bind("InterruptChat", [this](std::string id) { return InterruptChat(id); });
  r.bind("CloseChatSession", [this](std::string id) { return CloseChatSession(id); });

  r.bind("CreateSession", [this](std::string id, std::string workDir) { return CreateSession(id, workDir); });
  r.bind("CreateSessionWithStartup", [this](std::string id, std::string workDir, std::string startupCommand) {
    return CreateSessionWithStartup(id, workDir, startupCommand);
  });
  // Listed in keepInOrder together with ResizeSession, because keystrokes handled out of turn
  // would garble what was typed.
  r.bind("WriteToSession", [this](std::string id, std::string data) { return WriteToSession(id, data); });
  r.bind("ResizeSession", [this](std::string id, int rows, int cols) { return ResizeSession(id, rows, cols); });
  r.bind("CloseSession", [this](std::string id) { return CloseSession(id); });
  r.bind("SessionHasRunningProgram", [this](std::string id) { return SessionHasRunningProgram(id); });
  r.bind("SetPtyDebug", [this](bool on) { SetPtyDebug(on); });
  r.bind("GetPtyDebugDir", [this] { return GetPtyDebugDir(); });
  r.bind("LoadSavedTabs", [this] { return LoadSavedTabs(); });
  // All seven parameters are strings, so only their position tells them apart. A field added or
  // moved here has to be changed in step with SaveTab and with the page's call.
  r.bind("SaveTab", [this](std::string id, std::string kind, std::string title, std::string aiTool, std::string launch,
                           std::string chatSessionId, std::string screen) {
    return SaveTab(id, kind, title, aiTool, launch, chatSessionId, screen);
  });
  r.bind("SaveTabLayout", [this](std::vector<std::string> ids, std::string activeId) { return SaveTabLayout(ids, activeId); });
  r.bind("ForgetSavedTabs", [this] { return ForgetSavedTabs(); });

  r.bind("ListTrashedItems", [this] { return ListTrashedItems(); });
  r.bind("RestoreTrashedItem", [this](std::string id) { return RestoreTrashedItem(id); });
  // A different method from SendChatMessage, though both take an id and a text. Each is named
  // separately in keepInOrder, so dropping one there leaves the other in place.
  r.bind("WriteChatMessage", [this](std::string id, std::string text) { return WriteChatMessage(id, text); });
  r.bind("RunChatParserTest", [this](std::string prompt, int waitSeconds) { return RunChatParserTest(prompt, waitSeconds); });
  r.bind("GetAvailableCommands", [this] { return GetAvailableCommands(); });
  r.bind("GetCommandContent", [this](std::string name) { return GetCommandContent(name); });
  r.bind("GetAliases", [this] { return GetAliases(); });
  r.bind("SaveAlias", [this](std::string name, std::string command) { return SaveAlias(name, command); });
  r.bind("DeleteAlias", [this](std::string name) { return DeleteAlias(name); });
  r.bind("GetSuggestedAliases", [this] { return GetSuggestedAliases(); });
  r.bind("CheckAliasConflict", [this](std::string name) { return CheckAliasConflict(name); });
  r.bind("CreateCodexSession", [this](std::string id, std::string workDir) { return CreateCodexSession(id, workDir); });
  r.bind("SendCodexMessage", [this](std::string id, std::string text) { return SendCodexMessage(id, text); });
  r.bind("InterruptCodex", [this](std::string id) { return InterruptCodex(id); });
  // Returns nothing, whereas CloseChatSession hands back a Status. Code that closes both kinds of
  // session can't treat the two results alike.
  r.bind("CloseCodexSession", [this](std::string id) { CloseCodexSession(id); });
  r.bind("CheckForUpdate", [this] { return CheckForUpdate(); });
  r.bind("DownloadAndApplyUpdate", [this](std::string url, std::string sha256) { return DownloadAndApplyUpdate(url, sha256); });
  // Differs from CheckForUpdate by one letter but calls a method of its own, so the two names
  // aren't interchangeable.
  r.bind("CheckForUpdates", [this] { return CheckForUpdates(); });

  // What the user types or sends into one session arrives in the order it was sent.
  r.keepInOrder({"WriteToSession", "ResizeSession", "WriteChatMessage", "SendChatMessage"});
}

}  // namespace quillet
