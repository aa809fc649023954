// Typed bindings for the backend's bound methods: one line per method, kept
// in step with the backend registry by a backend test (same names, same
// number of arguments). A method without result resolves with no value; an
// empty list arrives as null.
import { call } from "./runtime";
import type {
  AuthUser,
  BoundaryInfo,
  BundledSkill,
  CommandInfo,
  Dependency,
  DepsReadyStatus,
  FileEntry,
  RestoredTabs,
  ShellAlias,
  TrashedItem,
  SuggestedAlias,
  UpdateInfo,
  UserInfo,
} from "./types";

export type * from "./types";

export function GetVersion(): Promise<string> { return call("GetVersion"); }
export function GetHomeDir(): Promise<string> { return call("GetHomeDir"); }
export function GetAppDir(): Promise<string> { return call("GetAppDir"); }
export function DirectoryExists(path: string): Promise<boolean> { return call("DirectoryExists", path); }
export function FileExists(path: string): Promise<boolean> { return call("FileExists", path); }
export function CreateDirectory(path: string): Promise<void> { return call("CreateDirectory", path); }
export function ListDirectory(path: string): Promise<FileEntry[] | null> { return call("ListDirectory", path); }
export function CheckCommandExists(command: string): Promise<boolean> { return call("CheckCommandExists", command); }
export function StoreSecret(key: string, secret: string): Promise<void> { return call("StoreSecret", key, secret); }
export function GetSecret(key: string): Promise<string> { return call("GetSecret", key); }
export function HasSecret(key: string): Promise<boolean> { return call("HasSecret", key); }
export function DeleteSecret(key: string): Promise<void> { return call("DeleteSecret", key); }
export function CreateSession(id: string, workDir: string): Promise<void> { return call("CreateSession", id, workDir); }
export function CreateSessionWithStartup(id: string, workDir: string, startupCommand: string): Promise<void> { return call("CreateSessionWithStartup", id, workDir, startupCommand); }
export function WriteToSession(id: string, data: string): Promise<void> { return call("WriteToSession", id, data); }
export function ResizeSession(id: string, rows: number, cols: number): Promise<void> { return call("ResizeSession", id, rows, cols); }
export function CloseSession(id: string): Promise<void> { return call("CloseSession", id); }
export function SessionHasRunningProgram(id: string): Promise<boolean> { return call("SessionHasRunningProgram", id); }
export function SetPtyDebug(on: boolean): Promise<void> { return call("SetPtyDebug", on); }
export function GetPtyDebugDir(): Promise<string> { return call("GetPtyDebugDir"); }
export function LoadSavedTabs(): Promise<RestoredTabs> { return call("LoadSavedTabs"); }
export function SaveTab(id: string, kind: string, title: string, aiTool: string, launch: string, chatSessionId: string, screen: string): Promise<void> { return call("SaveTab", id, kind, title, aiTool, launch, chatSessionId, screen); }
export function SaveTabLayout(ids: string[], activeId: string): Promise<void> { return call("SaveTabLayout", ids, activeId); }
export function ForgetSavedTabs(): Promise<void> { return call("ForgetSavedTabs"); }
export function ListTrashedItems(): Promise<TrashedItem[] | null> { return call("ListTrashedItems"); }
export function RestoreTrashedItem(id: string): Promise<string> { return call("RestoreTrashedItem", id); }
export function WriteChatMessage(id: string, message: string): Promise<void> { return call("WriteChatMessage", id, message); }
export function RunChatParserTest(prompt: string, waitSeconds: number): Promise<string> { return call("RunChatParserTest", prompt, waitSeconds); }
export function GetAvailableCommands(): Promise<CommandInfo[] | null> { return call("GetAvailableCommands"); }
export function GetCommandContent(command: string): Promise<string> { return call("GetCommandContent", command); }
export function IsSetupComplete(): Promise<boolean> { return call("IsSetupComplete"); }
export function CompleteSetup(): Promise<void> { return call("CompleteSetup"); }
export function ResetSetup(): Promise<void> { return call("ResetSetup"); }
export function CompleteOnboarding(workspacePath: string, aiTools: string[], depsSkipped: boolean): Promise<void> { return call("CompleteOnboarding", workspacePath, aiTools, depsSkipped); }
export function GetSetupWorkspace(): Promise<string> { return call("GetSetupWorkspace"); }
export function SelectDirectory(): Promise<string> { return call("SelectDirectory"); }
export function SaveWorkspace(path: string): Promise<void> { return call("SaveWorkspace", path); }
export function SavePreference(key: string, value: string): Promise<void> { return call("SavePreference", key, value); }
export function GetPreference(key: string): Promise<string> { return call("GetPreference", key); }
export function CheckDependencies(): Promise<Dependency[] | null> { return call("CheckDependencies"); }
export function AreDepsReady(): Promise<DepsReadyStatus> { return call("AreDepsReady"); }
export function WereDepsSkipped(): Promise<boolean> { return call("WereDepsSkipped"); }
export function MarkDepsComplete(): Promise<void> { return call("MarkDepsComplete"); }
export function IsXcodeInstalled(): Promise<boolean> { return call("IsXcodeInstalled"); }
export function TriggerXcodeInstall(): Promise<void> { return call("TriggerXcodeInstall"); }
export function GetInstallEstimates(): Promise<Record<string, number>> { return call("GetInstallEstimates"); }
export function RunQueuedInstalls(ids: string[]): Promise<void> { return call("RunQueuedInstalls", ids); }
export function RunQueuedInstallsWithPassword(ids: string[], password: string): Promise<void> { return call("RunQueuedInstallsWithPassword", ids, password); }
export function ValidateSudoPassword(password: string): Promise<boolean> { return call("ValidateSudoPassword", password); }
export function InstallNeedsPassword(ids: string[]): Promise<boolean> { return call("InstallNeedsPassword", ids); }
export function RunSetupInstall(id: string): Promise<void> { return call("RunSetupInstall", id); }
export function RunAIToolInstall(toolId: string): Promise<void> { return call("RunAIToolInstall", toolId); }
export function WriteToSetup(id: string, data: string): Promise<void> { return call("WriteToSetup", id, data); }
export function WriteToAISetup(id: string, data: string): Promise<void> { return call("WriteToAISetup", id, data); }
export function ResizeSetup(rows: number, cols: number): Promise<void> { return call("ResizeSetup", rows, cols); }
export function EnsurePythonVenv(): Promise<void> { return call("EnsurePythonVenv"); }
export function InstallPythonPackages(packages: string[]): Promise<void> { return call("InstallPythonPackages", packages); }
export function PythonModuleExists(moduleName: string): Promise<boolean> { return call("PythonModuleExists", moduleName); }
export function IsMockMode(): Promise<boolean> { return call("IsMockMode"); }
export function MockCheckDependencies(): Promise<Dependency[] | null> { return call("MockCheckDependencies"); }
export function MockAreDepsReady(): Promise<DepsReadyStatus> { return call("MockAreDepsReady"); }
export function MockWereDepsSkipped(): Promise<boolean> { return call("MockWereDepsSkipped"); }
export function MockMarkDepsComplete(): Promise<void> { return call("MockMarkDepsComplete"); }
export function MockIsXcodeInstalled(): Promise<boolean> { return call("MockIsXcodeInstalled"); }
export function MockTriggerXcodeInstall(): Promise<void> { return call("MockTriggerXcodeInstall"); }
export function MockRunSetupInstall(id: string): Promise<void> { return call("MockRunSetupInstall", id); }
export function MockRunAIToolInstall(toolId: string): Promise<void> { return call("MockRunAIToolInstall", toolId); }
export function MockRunQueuedInstalls(ids: string[]): Promise<void> { return call("MockRunQueuedInstalls", ids); }
export function ExtractGuardrails(): Promise<void> { return call("ExtractGuardrails"); }
export function ReloadGuardrails(): Promise<void> { return call("ReloadGuardrails"); }
export function GetGuardrailsZshDir(): Promise<string> { return call("GetGuardrailsZshDir"); }
export function GetGuardStatus(): Promise<string> { return call("GetGuardStatus"); }
export function GetBoundaryInfo(): Promise<BoundaryInfo> { return call("GetBoundaryInfo"); }
export function EnsureHookConfig(): Promise<void> { return call("EnsureHookConfig"); }
export function EnsureCodexRules(): Promise<void> { return call("EnsureCodexRules"); }
export function RemoveCodexRules(): Promise<void> { return call("RemoveCodexRules"); }
export function CreateChatSession(id: string, workDir: string): Promise<void> { return call("CreateChatSession", id, workDir); }
export function ResumeChatSession(id: string, workDir: string, conversationId: string): Promise<void> { return call("ResumeChatSession", id, workDir, conversationId); }
export function SendChatMessage(id: string, message: string): Promise<void> { return call("SendChatMessage", id, message); }
export function RespondToChatApproval(id: string, requestId: string, decision: string): Promise<void> { return call("RespondToChatApproval", id, requestId, decision); }
export function InterruptChat(id: string): Promise<void> { return call("InterruptChat", id); }
export function CloseChatSession(id: string): Promise<void> { return call("CloseChatSession", id); }
export function CreateCodexSession(id: string, workDir: string): Promise<void> { return call("CreateCodexSession", id, workDir); }
export function SendCodexMessage(id: string, message: string): Promise<void> { return call("SendCodexMessage", id, message); }
export function CloseCodexSession(id: string): Promise<void> { return call("CloseCodexSession", id); }
export function InterruptCodex(id: string): Promise<void> { return call("InterruptCodex", id); }
export function ExtractSkills(): Promise<void> { return call("ExtractSkills"); }
export function GetBundledSkills(): Promise<BundledSkill[] | null> { return call("GetBundledSkills"); }
export function GetSkillsDir(): Promise<string> { return call("GetSkillsDir"); }
export function RegisterBundledSkill(skillId: string): Promise<void> { return call("RegisterBundledSkill", skillId); }
export function InstallSkillMD(name: string, content: string): Promise<void> { return call("InstallSkillMD", name, content); }
export function RepairBundledSkillRegistrations(): Promise<void> { return call("RepairBundledSkillRegistrations"); }
export function UninstallSkill(skillId: string): Promise<void> { return call("UninstallSkill", skillId); }
export function UninstallSkillMD(name: string): Promise<void> { return call("UninstallSkillMD", name); }
export function GetAliases(): Promise<ShellAlias[] | null> { return call("GetAliases"); }
export function SaveAlias(name: string, command: string): Promise<void> { return call("SaveAlias", name, command); }
export function DeleteAlias(name: string): Promise<void> { return call("DeleteAlias", name); }
export function GetSuggestedAliases(): Promise<SuggestedAlias[] | null> { return call("GetSuggestedAliases"); }
export function CheckAliasConflict(name: string): Promise<string> { return call("CheckAliasConflict", name); }
export function IsAuthenticated(): Promise<boolean> { return call("IsAuthenticated"); }
export function Register(email: string, password: string, displayName: string): Promise<AuthUser> { return call("Register", email, password, displayName); }
export function LoginWithPassword(email: string, password: string): Promise<AuthUser> { return call("LoginWithPassword", email, password); }
export function StartOAuthFlow(provider: string): Promise<AuthUser> { return call("StartOAuthFlow", provider); }
export function CancelOAuthFlow(): Promise<void> { return call("CancelOAuthFlow"); }
export function GetCurrentUser(): Promise<UserInfo> { return call("GetCurrentUser"); }
export function Logout(): Promise<void> { return call("Logout"); }
export function CheckForUpdate(): Promise<UpdateInfo> { return call("CheckForUpdate"); }
export function DownloadAndApplyUpdate(archiveUrl: string, sha256: string): Promise<void> { return call("DownloadAndApplyUpdate", archiveUrl, sha256); }
export function CheckForUpdates(): Promise<void> { return call("CheckForUpdates"); }
