// Words that name the user's machine. The macOS build speaks of "your Mac"; everywhere else the
// same sentence must not, since a Linux user has no Mac to protect.

export function isMacHost(userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): boolean {
  return /Macintosh|Mac OS X/.test(userAgent);
}

// "Your Mac's" or "Your computer's", to open a sentence.
export function yourComputers(userAgent?: string): string {
  return isMacHost(userAgent) ? "Your Mac's" : "Your computer's";
}
