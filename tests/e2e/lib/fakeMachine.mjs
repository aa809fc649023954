// A machine for the real first-run install: the system's programs minus the
// developer tools, and stand-ins in the new HOME for what the installers call
// (apt-get, curl, fc-cache, and the brew that the Homebrew installer leaves
// behind). The stand-ins do what the real ones would to the file system —
// put the tools where the app looks for them — and log their calls.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { tmpdir } from "node:os";
import path from "node:path";

// Programs of the real system kept off the command path so the app finds them missing.
const HIDDEN = /^(git(-.*)?|node(js)?|npm|npx|corepack|jq|rg|go|gofmt|uvx?|cc|c\+\+|g\+\+.*|gcc.*|.*-linux-gnu-.*|make|curl|file|python.*|pip.*|pydoc.*|brew|apt-get|fc-cache|sudo|claude|codex|opencode)$/;

function writeScript(file, text) {
  writeFileSync(file, text);
  chmodSync(file, 0o755);
}

// A formula's program and the version line it prints; jq fails its first install.
const FORMULAS = {
  git: ["git", "git version 2.47.1"],
  go: ["go", "go version go1.23.4 linux/amd64"],
  node: ["node", "v22.12.0"],
  python: ["python3", "Python 3.13.1"],
  uv: ["uv", "uv 0.5.11"],
  ripgrep: ["rg", "ripgrep 14.1.1"],
  jq: ["jq", "jq-1.7.1"],
};

function versionTool(version) {
  return `#!/bin/sh\necho '${version}'\n`;
}

/**
 * Builds the machine under a new temporary folder: `home` (the empty HOME),
 * `sysBin` (the command path the app starts with), `sudo` (a stand-in for
 * /usr/bin/sudo that accepts `password`, for tests that can place it there),
 * and `state` (call logs). `owner` ({uid, gid}) gets the HOME and the state.
 */
export function makeFakeMachine({ password, owner } = {}) {
  const root = mkdtempSync(path.join(tmpdir(), "quillet-e2e-machine-"));
  chmodSync(root, 0o755);
  const home = path.join(root, "home");
  const sysBin = path.join(root, "sys-bin");
  const fakes = path.join(root, "fakes");
  const state = path.join(root, "state");
  const sudoDir = path.join(root, "sudo-overlay");
  for (const dir of [home, sysBin, fakes, state, sudoDir]) mkdirSync(dir, { recursive: true });

  for (const name of readdirSync("/usr/bin")) {
    if (!HIDDEN.test(name)) symlinkSync(path.join("/usr/bin", name), path.join(sysBin, name));
  }

  const localBin = path.join(home, ".local", "bin");
  mkdirSync(localBin, { recursive: true });

  // apt-get: needs administrator rights (root, or run through sudo) and installs the build tools.
  writeScript(
    path.join(localBin, "apt-get"),
    `#!/bin/bash
echo "apt-get $*" >> '${state}/calls.log'
if [ "$(id -u)" != 0 ] && [ -z "$SUDO_USER" ]; then
  echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)" >&2
  exit 100
fi
[ "$1" = install ] || { echo "E: unsupported" >&2; exit 100; }
echo "Reading package lists... Done"
for p in build-essential procps file git; do echo "Setting up $p ..."; sleep 0.3; done
for t in cc make file; do printf '#!/bin/sh\\necho "%s 12.2.0"\\n' "$t" > "$HOME/.local/bin/$t"; chmod +x "$HOME/.local/bin/$t"; done
printf '#!/bin/sh\\necho "git version 2.39.5"\\n' > "$HOME/.local/bin/git"; chmod +x "$HOME/.local/bin/git"
`,
  );

  // curl: serves the Homebrew installer and the font archive; everything else is unreachable.
  const brewInstaller = `set -e
echo "==> Checking for \\\`sudo\\\` access (which may request your password)..."
/usr/bin/sudo -n -v
echo "==> Downloading and installing Homebrew..."
mkdir -p "$HOME/.linuxbrew/bin"
cp '${fakes}/brew' "$HOME/.linuxbrew/bin/brew"
chmod +x "$HOME/.linuxbrew/bin/brew"
sleep 1
echo "==> Installation successful!"`;
  writeFileSync(path.join(fakes, "brew-install.sh"), brewInstaller + "\n");
  mkdirSync(path.join(fakes, "font"));
  writeFileSync(path.join(fakes, "font", "JetBrainsMonoNerdFont-Regular.ttf"), "not really a font\n");
  writeScript(
    path.join(localBin, "curl"),
    `#!/bin/bash
out=""; url=""
while [ $# -gt 0 ]; do
  case "$1" in -o) out="$2"; shift ;; -*) ;; *) url="$1" ;; esac
  shift
done
echo "curl $url" >> '${state}/calls.log'
case "$url" in
  https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh) cat '${fakes}/brew-install.sh' ;;
  */JetBrainsMono.tar.xz) sleep 1; tar -cJf "$out" -C '${fakes}/font' . ;;
  *) echo "curl: (6) Could not resolve host" >&2; exit 6 ;;
esac
`,
  );
  writeScript(path.join(localBin, "fc-cache"), `#!/bin/sh\necho "fc-cache $*" >> '${state}/calls.log'\n`);

  // brew: installs a formula's program next to itself; jq's first download breaks.
  const cases = Object.entries(FORMULAS)
    .map(([formula, [program, version]]) => `  ${formula}) program=${program}; version='${version}' ;;`)
    .join("\n");
  writeScript(
    path.join(fakes, "brew"),
    `#!/bin/bash
echo "brew $*" >> '${state}/calls.log'
case "$1" in
  --version) echo "Homebrew 4.4.13"; exit 0 ;;
  install) ;;
  *) echo "Error: Unknown command: $1" >&2; exit 1 ;;
esac
formula="$2"
case "$formula" in
${cases}
  *) echo "Error: No available formula with the name \\"$formula\\"." >&2; exit 1 ;;
esac
echo "==> Fetching $formula"
sleep 1
if [ "$formula" = jq ] && [ ! -e '${state}/jq-failed-once' ]; then
  touch '${state}/jq-failed-once'
  echo "curl: (56) Recv failure: Connection reset by peer" >&2
  echo "Error: $formula: Failed to download resource \\"$formula\\"" >&2
  exit 1
fi
echo "==> Pouring $formula--1.0.x86_64_linux.bottle.tar.gz"
printf '#!/bin/sh\\ncase "$1" in --version|version) echo "%s" ;; *) exit 1 ;; esac\\n' "$version" > "$(dirname "$0")/$program"
chmod +x "$(dirname "$0")/$program"
echo "🍺  $formula was successfully installed!"
`,
  );

  // sudo: the password from standard input with echo off, checked against its hash; a
  // validation is remembered until -k; the command runs as the same user with SUDO_USER set.
  const hash = createHash("sha256").update(password ?? "").digest("hex");
  const sudo = path.join(sudoDir, "sudo");
  writeScript(
    sudo,
    `#!/bin/bash
stamp='${state}/sudo-validated'
echo "sudo $*" >> '${state}/calls.log'
validate=0; nonint=0
while [ $# -gt 0 ]; do
  case "$1" in
    -S) ;;
    -k) rm -f "$stamp" ;;
    -v) validate=1 ;;
    -n) nonint=1 ;;
    -*) echo "sudo: unsupported option $1" >&2; exit 1 ;;
    *) break ;;
  esac
  shift
done
ask() {
  if [ "$nonint" = 1 ]; then echo "sudo: a password is required" >&2; return 1; fi
  prompt="\${SUDO_PROMPT:-[sudo] password for %p: }"
  printf '%s' "\${prompt//%p/$(id -un)}" >&2
  IFS= read -rs pw || pw=""
  echo >&2
  if [ "$(printf '%s' "$pw" | sha256sum | cut -d' ' -f1)" != '${hash}' ]; then
    echo "sudo: 1 incorrect password attempt" >&2
    return 1
  fi
  touch "$stamp"
}
if [ "$validate" = 1 ] || [ $# -gt 0 ]; then
  [ -e "$stamp" ] || ask || exit 1
fi
[ $# -eq 0 ] && exit 0
SUDO_USER="$(id -un)" exec "$@"
`,
  );

  if (owner) {
    for (const dir of [home, state]) execFileSync("chown", ["-R", `${owner.uid}:${owner.gid}`, dir]);
  }

  return {
    root,
    home,
    sysBin,
    sudoDir,
    state,
    /** Every call the stand-ins logged, one per line. */
    calls: () => {
      try {
        return readFileSync(path.join(state, "calls.log"), "utf8");
      } catch {
        return "";
      }
    },
    /** Puts an already-installed program into the HOME (for rows that should start as present). */
    preinstall(relDir, name, text) {
      const dir = path.join(home, relDir);
      mkdirSync(dir, { recursive: true });
      writeScript(path.join(dir, name), text);
      if (owner) execFileSync("chown", ["-R", `${owner.uid}:${owner.gid}`, home]);
    },
    brewScript: path.join(fakes, "brew"),
    versionTool,
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

/** Every file under `dir` whose contents include `needle` (relative paths). */
export function filesContaining(dir, needle) {
  const hits = [];
  const walk = (d) => {
    let entries;
    try {
      entries = readdirSync(d, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile()) {
        try {
          if (readFileSync(p).includes(needle)) hits.push(path.relative(dir, p));
        } catch {
          // unreadable files hold nothing we wrote
        }
      }
    }
  };
  walk(dir);
  return hits;
}
