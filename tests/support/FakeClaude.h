// A small stand-in for the Claude CLI in its stream-json mode, for tests of the chat adapter and
// the app's chat methods. It records its arguments and every line it reads, answers each user
// message with a streamed text turn, and acts on a few words in the message:
//   "crash"   -> exits with status 3
//   "warn"    -> writes two lines (one blank) to standard error
//   "spawn"   -> starts a background `sleep`, writes its pid to <dir>/grandchild.pid
//   "long"    -> writes an output line of 2 MiB, then a normal turn
//   "ask"     -> asks to run a Bash command (control_request can_use_tool, request id "perm-1")
//   "bye"     -> exits with status 0
// Environment switches: FAKE_CLAUDE_NO_READ=1 never reads its input; FAKE_CLAUDE_CLOSE_STDIN=1
// closes its input at once and keeps running; FAKE_CLAUDE_KEEP=1 ignores the end of its input.
#pragma once

#include <filesystem>
#include <string>

#include "FakeTool.h"

namespace quillet::testing {

// Writes <dir>/claude and returns <dir>. Records go to <dir>/env and <dir>/cwd (of the latest
// start), <dir>/args (one argument a line, a blank line after each start), <dir>/stdin (every
// line read) and, last, <dir>/starts (one line a start).
inline std::string writeFakeClaude(const std::filesystem::path& dir) {
  const std::string d = dir.string();
  writeFakeTool(dir / "claude", R"SH(
D=')SH" + d + R"SH('
env > "$D/env"
pwd > "$D/cwd"
for a in "$@"; do printf '%s\n' "$a" >> "$D/args"; done
echo >> "$D/args"
echo start >> "$D/starts"
say() { printf '%s\n' "$1"; }
say '{"type":"system","subtype":"init","model":"fake-model","session_id":"sess-1","cwd":"'"$PWD"'"}'
say '{"type":"system","subtype":"status","status":"requesting"}'
if [ "$FAKE_CLAUDE_CLOSE_STDIN" = 1 ]; then exec 0<&-; sleep 30; exit 0; fi
if [ "$FAKE_CLAUDE_NO_READ" = 1 ]; then sleep 30; exit 0; fi
n=0
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$D/stdin"
  type=$(printf '%s' "$line" | jq -r '.type')
  [ "$type" = user ] || continue
  text=$(printf '%s' "$line" | jq -r '.message.content')
  n=$((n+1))
  say "$(jq -cn --arg t "$text" '{type:"user",isReplay:true,message:{role:"user",content:$t}}')"
  case "$text" in
    crash) exit 3 ;;
    bye) exit 0 ;;
    warn) printf 'warning: low disk space\n   \n' >&2 ;;
    spawn) sleep 300 & echo $! > "$D/grandchild.pid" ;;
    long) head -c 2097152 /dev/zero | tr '\0' x; echo ;;
    ask)
      say '{"type":"control_request","request_id":"perm-1","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":"touch made.txt"},"tool_use_id":"toolu_1"}}'
      continue ;;
  esac
  reply=$(jq -cn --arg t "echo: $text" '$t')
  say '{"type":"stream_event","event":{"type":"message_start","message":{"id":"msg_'$n'"}}}'
  say '{"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}}}'
  say '{"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":'"$reply"'}}}'
  say '{"type":"assistant","message":{"id":"msg_'$n'","content":[{"type":"text","text":'"$reply"'}]}}'
  say '{"type":"stream_event","event":{"type":"content_block_stop","index":0}}'
  say '{"type":"stream_event","event":{"type":"message_stop"}}'
  say '{"type":"result","subtype":"success","is_error":false,"total_cost_usd":0.25,"usage":{"output_tokens":3}}'
done
if [ "$FAKE_CLAUDE_KEEP" = 1 ]; then trap '' TERM; while :; do sleep 1; done; fi
exit 0
)SH");
  return d;
}

}  // namespace quillet::testing
