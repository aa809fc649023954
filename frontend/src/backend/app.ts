// Typed bindings for the backend's bound methods: one line per method, kept
// in step with the backend registry by a backend test (same names, same
// number of arguments).
import { call } from "./runtime";

export function GetVersion(): Promise<string> { return call("GetVersion"); }
