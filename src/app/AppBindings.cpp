// The page-facing method table: one line per bound method.
#include "app/App.h"
#include "bridge/Registry.h"

namespace quillet {

void App::bindMethods(bridge::Registry& r) {
  r.bind("GetVersion", [this] { return GetVersion(); });

  r.bind("GetHomeDir", [this] { return GetHomeDir(); });
  r.bind("GetAppDir", [this] { return GetAppDir(); });
  r.bind("DirectoryExists", [this](std::string path) { return DirectoryExists(path); });
  r.bind("FileExists", [this](std::string path) { return FileExists(path); });
  r.bind("CreateDirectory", [this](std::string path) { return CreateDirectory(path); });
  r.bind("ListDirectory", [this](std::string path) { return ListDirectory(path); });
  r.bind("CheckCommandExists", [this](std::string name) { return CheckCommandExists(name); });
  r.bind("StoreSecret", [this](std::string key, std::string secret) { return StoreSecret(key, secret); });
  r.bind("GetSecret", [this](std::string key) { return GetSecret(key); });
  r.bind("HasSecret", [this](std::string key) { return HasSecret(key); });
  r.bind("DeleteSecret", [this](std::string key) { return DeleteSecret(key); });

  r.bind("IsMockMode", [this] { return IsMockMode(); });
  r.bind("IsSetupComplete", [this] { return IsSetupComplete(); });
  r.bind("CompleteSetup", [this] { return CompleteSetup(); });
  r.bind("ResetSetup", [this] { return ResetSetup(); });
  r.bind("CompleteOnboarding", [this](std::string ws, std::vector<std::string> tools, bool skipped) { return CompleteOnboarding(ws, tools, skipped); });
  r.bind("GetSetupWorkspace", [this] { return GetSetupWorkspace(); });
  r.bind("SelectDirectory", [this] { return SelectDirectory(); });
  r.bind("SaveWorkspace", [this](std::string path) { return SaveWorkspace(path); });
  r.bind("SavePreference", [this](std::string key, std::string value) { return SavePreference(key, value); });
  r.bind("GetPreference", [this](std::string key) { return GetPreference(key); });

  r.bind("CheckDependencies", [this] { return CheckDependencies(); });
  r.bind("AreDepsReady", [this] { return AreDepsReady(); });
  r.bind("WereDepsSkipped", [this] { return WereDepsSkipped(); });
  r.bind("MarkDepsComplete", [this] { return MarkDepsComplete(); });
  r.bind("IsXcodeInstalled", [this] { return IsXcodeInstalled(); });
  r.bind("TriggerXcodeInstall", [this] { return TriggerXcodeInstall(); });
  r.bind("GetInstallEstimates", [this] { return GetInstallEstimates(); });
  r.bind("EnsurePythonVenv", [this] { return EnsurePythonVenv(); });
  r.bind("InstallPythonPackages", [this](std::vector<std::string> names) { return InstallPythonPackages(names); });
  r.bind("PythonModuleExists", [this](std::string name) { return PythonModuleExists(name); });
  r.bind("MockCheckDependencies", [this] { return MockCheckDependencies(); });
  r.bind("MockAreDepsReady", [this] { return MockAreDepsReady(); });
  r.bind("MockWereDepsSkipped", [this] { return MockWereDepsSkipped(); });
  r.bind("MockMarkDepsComplete", [this] { return MockMarkDepsComplete(); });
  r.bind("MockIsXcodeInstalled", [this] { return MockIsXcodeInstalled(); });
  r.bind("MockTriggerXcodeInstall", [this] { return MockTriggerXcodeInstall(); });

  r.bind("ExtractGuardrails", [this] { return ExtractGuardrails(); });
  r.bind("ReloadGuardrails", [this] { return ReloadGuardrails(); });
  r.bind("GetGuardrailsZshDir", [this] { return GetGuardrailsZshDir(); });

  r.bind("EnsureHookConfig", [this] { return EnsureHookConfig(); });
  r.bind("EnsureCodexRules", [this] { return EnsureCodexRules(); });
  r.bind("RemoveCodexRules", [this] { return RemoveCodexRules(); });

  r.bind("CreateChatSession", [this](std::string id, std::string workDir) { return CreateChatSession(id, workDir); });
  r.bind("SendChatMessage", [this](std::string id, std::string text) { return SendChatMessage(id, text); });
  r.bind("RespondToChatApproval", [this](std::string id, std::string approvalId, std::string decision) { return RespondToChatApproval(id, approvalId, decision); });
  r.bind("InterruptChat", [this](std::string id) { return InterruptChat(id); });
  r.bind("CloseChatSession", [this](std::string id) { return CloseChatSession(id); });

  r.bind("CreateSession", [this](std::string id, std::string workDir) { return CreateSession(id, workDir); });
  r.bind("CreateSessionWithStartup", [this](std::string id, std::string workDir, std::string startupCommand) {
    return CreateSessionWithStartup(id, workDir, startupCommand);
  });
  r.bind("WriteToSession", [this](std::string id, std::string data) { return WriteToSession(id, data); });
  r.bind("ResizeSession", [this](std::string id, int rows, int cols) { return ResizeSession(id, rows, cols); });
  r.bind("CloseSession", [this](std::string id) { return CloseSession(id); });
  r.bind("SetPtyDebug", [this](bool on) { SetPtyDebug(on); });
  r.bind("GetPtyDebugDir", [this] { return GetPtyDebugDir(); });
}

}  // namespace quillet
