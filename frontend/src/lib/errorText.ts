// What a caught failure says, for a message to the user: an Error's message, or the thrown value
// itself as text.
export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}
