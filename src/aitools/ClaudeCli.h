// What we pass to the Claude CLI and what we rely on in return, in one place: its name and
// where it lives, the command lines we start it with, its files under the home folder, and the
// texts of its folder-trust screen. Every part of the app that talks to the CLI takes these
// from here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::aitools::claude {

inline constexpr std::string_view kCommand = "claude";

// Looked at, in order, when `claude` is not on the command path. Home-relative entries start
// with "~/".
inline constexpr std::array<std::string_view, 3> kFallbackLocations = {
    "/opt/homebrew/bin/claude", "/usr/local/bin/claude", "~/.local/bin/claude"};
// The fallbacks with "~" expanded against `home`; home-relative ones left out when it is "".
std::vector<std::string> fallbackLocations(const std::string& home);

// `claude --version`: exits 0, version on the first line of its output.
inline constexpr std::string_view kVersionFlag = "--version";
// `claude install` updates the CLI in place.
inline constexpr std::string_view kUpdateSubcommand = "install";

// Interactive start in a terminal tab, each optionally followed by kResumeSuffix.
inline constexpr std::string_view kInteractiveDefault = "claude --permission-mode default";
inline constexpr std::string_view kInteractiveSkipPermissions = "claude --dangerously-skip-permissions";
inline constexpr std::string_view kResumeSuffix = " --resume";
std::string interactiveCommand(bool skipPermissions, bool resume);

// Headless streaming mode: one JSON object per line in both directions.
inline constexpr std::array<std::string_view, 7> kStreamJsonArgs = {
    "-p", "--output-format", "stream-json", "--input-format", "stream-json",
    "--include-partial-messages", "--replay-user-messages"};
inline constexpr std::string_view kModelFlag = "--model";
// Required with stream-json output in print mode; without it the CLI exits 1 at once.
inline constexpr std::string_view kVerboseFlag = "--verbose";
// Tool-permission questions come to us as control requests on standard output and are answered
// on standard input, instead of being refused by the CLI itself.
inline constexpr std::string_view kPermissionPromptToolFlag = "--permission-prompt-tool";
inline constexpr std::string_view kPermissionPromptToolStdio = "stdio";

// Set by the CLI in every process it starts; removed from every child we start so a shell we
// open is never taken for one nested inside the CLI.
inline constexpr std::string_view kNestedSessionVariable = "CLAUDECODE";

// The chat parser test types its prompt, later this, to leave the CLI.
inline constexpr std::string_view kExitCommand = "/exit";

// ---- the folder-trust screen -----------------------------------------------------------------
// Texts by which the first screen in an untrusted folder is recognised: the question of older
// CLI versions and the yes choice of the current one. The current screen places every word
// with cursor-column sequences, so these are matched with white space ignored.
inline constexpr std::array<std::string_view, 3> kTrustPhrases = {
    "Do you trust the files", "Do you trust the contents of this directory",
    "Yes, I trust this folder"};
inline constexpr std::string_view kTrustYesChoice = "Yes, I trust this folder";
inline constexpr std::string_view kTrustNoChoice = "No, exit";
// The glyph in front of the highlighted choice.
inline constexpr std::string_view kChoiceMarker = "\u276F";
// Keys: move the highlight one choice down or up, confirm the highlighted one.
inline constexpr std::string_view kKeyDown = "\x1b[B";
inline constexpr std::string_view kKeyUp = "\x1b[A";
inline constexpr std::string_view kKeyConfirm = "\r";
// What the CLI prints when the trust question was refused.
inline constexpr std::string_view kNotTrustedMessage =
    "Claude Code didn't start because this folder isn't trusted.";

// ---- files under the home folder ------------------------------------------------------------
std::string settingsPath(const std::string& home);   // ~/.claude/settings.json (hooks.PreToolUse)
std::string skillsDir(const std::string& home);      // ~/.claude/skills/<name>/SKILL.md
std::string commandsDir(const std::string& home);    // ~/.claude/commands/<name>.md

}  // namespace quillet::aitools::claude
