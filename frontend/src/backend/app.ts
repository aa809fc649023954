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

export function GetVersion(): Promise<string> { return call("GetVersion"); }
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
