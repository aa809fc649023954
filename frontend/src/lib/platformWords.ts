// Words that differ by operating system. The page runs on the same machine as
// its backend (the desktop window, or the browser shell on the loopback
// address), so the browser's own platform names the user's computer.

export function isMacPlatform(nav: { platform?: string; userAgent?: string } = navigator): boolean {
  return /Mac/i.test(nav.platform || nav.userAgent || "");
}

export interface PlatformWords {
  /** Possessive for the computer: "Your Mac's" / "Your computer's". */
  computers: string;
  passwordTitle: string;
  passwordText: string;
}

export function platformWords(mac = isMacPlatform()): PlatformWords {
  return mac
    ? {
        computers: "Your Mac's",
        passwordTitle: "macOS wants to make changes",
        passwordText: "Enter your Mac login password to allow quillet to install developer tools.",
      }
    : {
        computers: "Your computer's",
        passwordTitle: "Administrator rights needed",
        passwordText: "Enter your password to allow quillet to install developer tools with administrator rights.",
      };
}
