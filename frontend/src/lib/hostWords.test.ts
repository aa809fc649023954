import { describe, expect, it } from "vitest";

import { isMacHost, yourComputers } from "./hostWords";

describe("hostWords", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", true, "Your Mac's"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", false, "Your computer's"],
    ["Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0", false, "Your computer's"],
  ])("names the machine of %s", (agent, mac, words) => {
    expect(isMacHost(agent)).toBe(mac);
    expect(yourComputers(agent)).toBe(words);
  });
});
