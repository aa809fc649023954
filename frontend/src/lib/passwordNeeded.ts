// Whether an install of these ids needs the administrator password first.
// The backend knows the platform's install commands and whether sudo is
// needed at all (never for root); the fixed list answers when it cannot.
import { InstallNeedsPassword } from "../backend/app";
import { needsPasswordByDefault } from "./dependencyRows";

export async function passwordNeeded(ids: string[]): Promise<boolean> {
  try {
    const answer = await InstallNeedsPassword(ids);
    if (typeof answer === "boolean") return answer;
  } catch {
    // an older backend: use the fixed list
  }
  return needsPasswordByDefault(ids);
}
