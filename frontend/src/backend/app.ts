// Typed bindings for the backend's bound methods: one line per method, kept
// in step with the backend registry by a backend test (same names, same
// number of arguments).
import { call } from "./runtime";

/** Answer of AreDepsReady; `missing` is null when nothing is missing. */
export interface DepsReadyStatus {
  ready: boolean;
  xcodeInstalled: boolean;
  missing: string[] | null;
}

/** One row of ListDirectory: folders first, then by name ignoring case. */
export interface FileEntry {
  name: string;
  path: string;
  isDir: boolean;
}

export function GetVersion(): Promise<string> { return call("GetVersion"); }
export function GetHomeDir(): Promise<string> { return call("GetHomeDir"); }
export function GetAppDir(): Promise<string> { return call("GetAppDir"); }
export function DirectoryExists(path: string): Promise<boolean> { return call("DirectoryExists", path); }
export function FileExists(path: string): Promise<boolean> { return call("FileExists", path); }
export function CreateDirectory(path: string): Promise<void> { return call("CreateDirectory", path); }
export function ListDirectory(path: string): Promise<FileEntry[] | null> { return call("ListDirectory", path); }
export function StoreSecret(key: string, secret: string): Promise<void> { return call("StoreSecret", key, secret); }
export function GetSecret(key: string): Promise<string> { return call("GetSecret", key); }
export function HasSecret(key: string): Promise<boolean> { return call("HasSecret", key); }
export function DeleteSecret(key: string): Promise<void> { return call("DeleteSecret", key); }
export function IsMockMode(): Promise<boolean> { return call("IsMockMode"); }
export function CompleteSetup(): Promise<void> { return call("CompleteSetup"); }
export function ResetSetup(): Promise<void> { return call("ResetSetup"); }
export function CompleteOnboarding(workspacePath: string, aiTools: string[], depsSkipped: boolean): Promise<void> { return call("CompleteOnboarding", workspacePath, aiTools, depsSkipped); }
export function SelectDirectory(): Promise<string> { return call("SelectDirectory"); }
export function SaveWorkspace(path: string): Promise<void> { return call("SaveWorkspace", path); }
export function CheckCommandExists(command: string): Promise<boolean> { return call("CheckCommandExists", command); }
export function IsSetupComplete(): Promise<boolean> { return call("IsSetupComplete"); }
export function AreDepsReady(): Promise<DepsReadyStatus> { return call("AreDepsReady"); }
export function GetSetupWorkspace(): Promise<string> { return call("GetSetupWorkspace"); }
export function GetPreference(key: string): Promise<string> { return call("GetPreference", key); }
export function SavePreference(key: string, value: string): Promise<void> { return call("SavePreference", key, value); }
export function CreateSession(id: string, workDir: string): Promise<void> { return call("CreateSession", id, workDir); }
export function CreateSessionWithStartup(id: string, workDir: string, startupCommand: string): Promise<void> { return call("CreateSessionWithStartup", id, workDir, startupCommand); }
export function WriteToSession(id: string, data: string): Promise<void> { return call("WriteToSession", id, data); }
export function ResizeSession(id: string, rows: number, cols: number): Promise<void> { return call("ResizeSession", id, rows, cols); }
export function CloseSession(id: string): Promise<void> { return call("CloseSession", id); }
