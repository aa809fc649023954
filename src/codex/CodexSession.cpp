/*
 * Speaks line-based JSON-RPC with a child process from two sides. Callers write requests and block
 * on a future; the reader thread splits the child's output into lines, and handleLine() matches
 * answers to those futures, decides approval requests and turns notifications into terminal text.
 * The sides meet in pending_, under pendingMu_, and in the thread, turn and file-change state,
 * under stateMu_. Since the reader delivers the answers, nothing it runs may wait in
 * sendRequest(), and neither lock may be held during that wait. openThread() must have stored a
 * thread id before sendMessage() or interrupt() can work.
 */
#include "codex/CodexSession.h"

#include <chrono>
#include <filesystem>

#include "aitools/CodexCli.h"
#include "codex/CommandPolicy.h"
#include "codex/CodexText.h"
#include "codex/ShellWords.h"
#include "core/Strings.h"
#include "platform/LineReader.h"

namespace quillet::codex {

using nlohmann::json;

namespace {

constexpr size_t kMaxLine = 2 * 1024 * 1024;
constexpr auto kStopGrace = std::chrono::seconds(2);
// The JSON-RPC code for a method the receiver does not know.
constexpr int kMethodNotFound = -32601;

constexpr std::string_view kSystemFileChange = "can't modify '%s' — it's a system file";
constexpr std::string_view kOutsideChange =
    "can't modify '%s' — it's outside your workspace. Change this in Protections -> Workspace boundary";
constexpr std::string_view kUnknownChange = "can't tell which files this change touches";
constexpr std::string_view kNoCommand = "no command to check";

// `format` must contain "%s": without it find() gives npos and replace() throws. Only the first
// one is replaced, so a "%s" inside a path stays as it is.
std::string fill(std::string_view format, std::string_view value) {
  std::string out(format);
  out.replace(out.find("%s"), 2, value);
  return out;
}

// No indentation keeps a message on one line, as line breaks inside strings are escaped. Invalid
// UTF-8 is replaced instead of making dump() throw.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A missing member, one of another type and a non-object all give "", so callers need only test
// for empty.
std::string stringAt(const json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Gives a reference into `object`, which must outlive it, or to a shared null when there is no
// such member. That lets lookups be nested without checks between them.
const json& memberAt(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// `a` is `root` or inside it, both made absolute and cleaned, links resolved as far as they exist.
bool isInside(const std::string& path, const std::string& root) {
  std::error_code ec;
  auto resolve = [&](const std::string& p) {
    auto canonical = std::filesystem::weakly_canonical(p, ec);
    return (ec ? std::filesystem::path(p).lexically_normal() : canonical).string();
  };
  std::string a = resolve(path);
  std::string r = resolve(root);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  // The character after the root must be a slash: with root "/home/u/ws", "/home/u/ws/a" is
  // inside, but "/home/u/ws2/a" has '2' there and is not. Root "/" already ends in its slash, so
  // it is tested apart.
  return a == r || (a.size() > r.size() && a.starts_with(r) && (a[r.size()] == '/' || r == "/"));
}

}  // namespace

CodexSession::CodexSession(Key, CodexSessionOptions options, EventSink& events, LogFn log, EndFn onEnd)
    : options_(std::move(options)), events_(events), log_(std::move(log)), onEnd_(std::move(onEnd)) {}

Result<std::shared_ptr<CodexSession>> CodexSession::start(CodexSessionOptions options, EventSink& events,
                                                          LogFn log, EndFn onEnd) {
  // make_shared needs a public constructor; the Key argument keeps others from calling it.
  auto session = std::make_shared<CodexSession>(Key(), std::move(options), events, std::move(log), std::move(onEnd));
  // Its diagnostics are not read: dropped at the source, they can never fill a pipe and stall it.
  auto child = platform::PipedChild::start(session->options_.command, platform::PipedChild::Errors::Discarded);
  if (!child) return fail("codex " + child.error().step, child.error().cause);
  // Set before the thread starts, because readLoop() uses child_ without a check.
  session->child_ = std::make_unique<platform::PipedChild>(std::move(*child));
  // The reader holds a plain pointer. A shared one could make it the last owner, and the
  // destructor would then join the thread it runs on.
  session->reader_ = std::thread([raw = session.get()] { raw->readLoop(); });
  return session;
}

std::shared_ptr<CodexSession> CodexSession::withoutServer(CodexSessionOptions options, EventSink& events, LogFn log) {
  return std::make_shared<CodexSession>(Key(), std::move(options), events, std::move(log), nullptr);
}

// Stopping the child ends its output, which ends readLoop(), which lets join() return.
CodexSession::~CodexSession() {
  if (child_) stop();
  join();
}

std::string CodexSession::threadId() const {
  std::lock_guard lock(stateMu_);
  return threadId_;
}

void CodexSession::stop() {
  if (child_) child_->stop(kStopGrace);
}

void CodexSession::join() {
  if (reader_.joinable()) reader_.join();
}

// ---- requests ----------------------------------------------------------------------------------

Status CodexSession::writeMessage(const json& message) {
  if (!child_) return fail("codex stdin: no server");
  return child_->write(dump(message) + "\n");
}

// Blocks without a time limit until handleResponse() or failPending() fulfils the promise. Several
// callers may wait at once, each on its own id.
Result<json> CodexSession::sendRequest(const std::string& method, json params) {
  const int64_t id = ++nextId_;
  std::future<Result<json>> answer;
  {
    std::lock_guard lock(pendingMu_);
    // Tested under the lock that failPending() takes to set it: a request is either entered in
    // time to be failed there or refused here, so none waits for a reader that has gone.
    if (ended_) return fail(method + ": codex server exited");
    // Entered before the request is written, as the answer may arrive before writeMessage()
    // returns.
    Pending& p = pending_[id];
    p.method = method;
    answer = p.answer.get_future();
  }
  json request = json::object();
  request["id"] = id;
  request["method"] = method;
  request["params"] = params.is_object() ? std::move(params) : json::object();
  if (auto written = writeMessage(request); !written) {
    std::lock_guard lock(pendingMu_);
    // No answer will be awaited, so the entry goes. If failPending() has already taken it, this
    // erases nothing.
    pending_.erase(id);
    return fail(method, written.error());
  }
  return answer.get();
}

Status CodexSession::openThread() {
  // Its answer carries nothing we need; a server that does not answer still gets asked for
  // the thread.
  (void)sendRequest(std::string(aitools::codex::kRequestInitialize), {{"clientInfo", {{"name", "quillet"}, {"version", "1.0.0"}}}});
  (void)writeMessage({{"method", "initialized"}});

  // The server's own sandbox for its commands is a bubblewrap mount namespace, which cannot be
  // set up inside the kernel's workspace boundary (a Landlock domain may not mount or map user
  // ids): under the boundary, which already holds every command to the workspace, it is not
  // asked for.
  const bool ownSandbox = options_.workspaceOnly && !options_.command.boundary;
  // With workspaceOnly set and no boundary the server is asked for "workspace-write"; in the other
  // cases for "danger-full-access".
  json params = {{"cwd", options_.command.workDir},
                 // "untrusted" makes the server ask before commands, so the policy is consulted.
                 {"approvalPolicy", "untrusted"},
                 {"sandbox", ownSandbox ? "workspace-write" : "danger-full-access"},
                 {"ephemeral", true}};
  auto result = sendRequest(std::string(aitools::codex::kRequestThreadStart), std::move(params));
  if (!result) {
    stop();
    return fail("thread/start failed", result.error());
  }
  std::lock_guard lock(stateMu_);
  // An answer without a thread id leaves this empty, which sendMessage() and interrupt() report as
  // not initialized.
  threadId_ = stringAt(memberAt(*result, "thread"), "id");
  return ok();
}

// Waits until the server has accepted the turn, not until the turn ends; the answer's text arrives
// later as notifications.
Status CodexSession::sendMessage(const std::string& text) {
  const std::string thread = threadId();
  if (thread.empty()) return fail("codex session not initialized");
  json params = {{"threadId", thread}, {"input", json::array({{{"type", "text"}, {"text", text}}})}};
  auto result = sendRequest(std::string(aitools::codex::kRequestTurnStart), std::move(params));
  if (!result) return std::unexpected(result.error());
  const std::string turn = stringAt(memberAt(*result, "turn"), "id");
  // The reader may already have seen this turn end (a fast failure) before we get here.
  std::lock_guard lock(stateMu_);
  // If "t7" has already completed, lastCompletedTurn_ is "t7" and turnId_ stays as it was;
  // otherwise interrupt() would aim at a finished turn.
  if (!turn.empty() && turn != lastCompletedTurn_) turnId_ = turn;
  return ok();
}

Status CodexSession::interrupt() {
  std::string thread, turn;
  {
    // Both ids are copied under one lock, so they belong together. It is released before the
    // request: the reader may need it for a notification that comes ahead of the answer.
    std::lock_guard lock(stateMu_);
    thread = threadId_;
    turn = turnId_;
  }
  if (thread.empty()) return fail("codex session not initialized");
  if (turn.empty()) return fail("no turn in progress");
  auto result = sendRequest(std::string(aitools::codex::kRequestTurnInterrupt), {{"threadId", thread}, {"turnId", turn}});
  if (!result) return std::unexpected(result.error());
  return ok();
}

// ---- reading -----------------------------------------------------------------------------------

void CodexSession::readLoop() {
  // A line longer than the limit is dropped up to its end; the conversation goes on.
  platform::LineReader(child_->outFd(), kMaxLine).run([this](std::string_view line) { handleLine(line); }, [] {});
  // First, so that callers blocked in sendRequest() are freed before the owner is told.
  failPending();
  if (onEnd_) onEnd_(*this);
  // After onEnd_, so the owner has dealt with the ended session by the time the page hears of it.
  events_.emit("pty:exit:" + options_.id);
  // The end of the output does not prove that the process has exited, so it is still stopped here.
  child_->stop(kStopGrace);
}

void CodexSession::failPending() {
  std::map<int64_t, Pending> waiting;
  {
    std::lock_guard lock(pendingMu_);
    ended_ = true;
    // Whoever removes an entry under the lock fulfils its promise, so handleResponse() and this
    // cannot both set one, which would throw. The promises are set after the lock is released.
    waiting.swap(pending_);
  }
  for (auto& [id, p] : waiting) p.answer.set_value(fail(p.method + ": codex server exited"));
}

void CodexSession::handleLine(std::string_view line) {
  if (line.empty()) return;
  // Parsing without exceptions: a line that is not JSON comes back as discarded and is skipped.
  json message = json::parse(line, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;
  const json& method = memberAt(message, "method");
  if (method.is_string()) {
    const json& params = memberAt(message, "params");
    // Both sides number their own requests, so the method is looked at before the id:
    // {"id":3,"method":…} is the server's request 3, while {"id":3,"result":…} answers ours.
    if (message.contains("id")) {
      handleServerRequest(method.get<std::string>(), params, message["id"]);
    } else {
      handleNotification(method.get<std::string>(), params);
    }
    return;
  }
  if (message.contains("id") && (message.contains("result") || message.contains("error"))) handleResponse(message);
}

void CodexSession::handleResponse(const json& message) {
  const json& id = message["id"];
  if (!id.is_number_integer()) return;  // ours are integers: anything else answers nothing of ours
  std::optional<Pending> waiting;
  {
    std::lock_guard lock(pendingMu_);
    auto it = pending_.find(id.get<int64_t>());
    if (it == pending_.end()) return;
    waiting.emplace(std::move(it->second));
    pending_.erase(it);
  }
  // An error wins if both members are present. The caller learns the method, not the server's
  // error text.
  if (message.contains("error")) {
    waiting->answer.set_value(fail(waiting->method + ": error response"));
  } else {
    waiting->answer.set_value(message["result"]);
  }
}

// ---- server requests ---------------------------------------------------------------------------

void CodexSession::respond(const json& id, json result) {
  json answer = json::object();
  // Echoed just as it came, whether number or string, so the server can match it.
  answer["id"] = id;
  answer["result"] = std::move(result);
  (void)writeMessage(answer);
}

void CodexSession::respondError(const json& id, int code, const std::string& message) {
  json answer = json::object();
  answer["id"] = id;
  answer["error"] = {{"code", code}, {"message", message}};
  (void)writeMessage(answer);
}

void CodexSession::reportRefusal(const std::string& what, const std::string& reason) {
  // The JSON quoting escapes line breaks in a command, so it cannot split the log entry.
  if (log_) log_("codex guardrail: DECLINE " + dump(json(what)) + " (" + reason + ")");
  emitOutput("\r\nquillet: " + reason + "\r\n");
}

std::string CodexSession::fileChangeRefusal(const std::vector<std::string>& paths) const {
  // No known paths means refusal, which also covers a file change that was never announced.
  if (paths.empty()) return std::string(kUnknownChange);
  const std::string& cwd = options_.command.workDir;
  for (const auto& path : paths) {
    // Relative paths count from the working folder: "src/a.c" under "/ws/app" is checked as
    // "/ws/app/src/a.c", while the message shows it as the server gave it.
    const std::string absolute = path.starts_with("/") ? path : cwd + "/" + path;
    // Applies with the workspace boundary on or off. The first path that fails decides for the
    // whole change.
    if (codexIsSystemPath(absolute)) return fill(kSystemFileChange, path);
    if (options_.workspaceOnly && !options_.workspace.empty() && !isInside(absolute, options_.workspace)) {
      return fill(kOutsideChange, path);
    }
  }
  return "";
}

// Runs on the reader thread, so an answer is written at once and nothing here waits for the
// server. Each path through it sends exactly one answer, as the server is waiting for it.
void CodexSession::handleServerRequest(const std::string& method, const json& params, const json& id) {
  // The current protocol answers accept/decline; the older requests approved/denied.
  const bool older = method == "execCommandApproval" || method == "applyPatchApproval";
  const char* yes = older ? "approved" : "accept";
  const char* no = older ? "denied" : "decline";

  if (method == "item/commandExecution/requestApproval" || method == "execCommandApproval") {
    std::string command;
    const json& given = memberAt(params, "command");
    // The command comes as one string or as a list of words, which is joined so that the policy
    // gets a single line either way.
    if (given.is_string()) {
      command = given.get<std::string>();
    } else if (given.is_array()) {
      std::vector<std::string> words;
      for (const auto& w : given) {
        if (w.is_string()) words.push_back(w.get<std::string>());
      }
      command = joinWords(words);
    }
    if (trimSpace(command).empty()) {
      reportRefusal(command, std::string(kNoCommand));
      respond(id, {{"decision", no}});
      return;
    }
    const std::string cwd = stringAt(params, "cwd").empty() ? options_.command.workDir : stringAt(params, "cwd");
    const PolicyDecision decision = codexApplyPolicy(command, cwd);
    // The policy judges the whole command; the log shows what codexExtractInner() takes from it.
    if (!decision.allowed) reportRefusal(codexExtractInner(command), decision.reason);
    respond(id, {{"decision", decision.allowed ? yes : no}});
    return;
  }

  if (method == "item/fileChange/requestApproval" || method == "applyPatchApproval") {
    std::vector<std::string> paths;
    // The older request names its files itself, as the keys of "fileChanges". The current one
    // carries only an item id, looked up among the paths that "item/started" recorded.
    if (older) {
      const json& changes = memberAt(params, "fileChanges");
      if (changes.is_object()) {
        for (auto it = changes.begin(); it != changes.end(); ++it) paths.push_back(it.key());
      }
    } else {
      std::lock_guard lock(stateMu_);
      auto it = fileChanges_.find(stringAt(params, "itemId"));
      if (it != fileChanges_.end()) paths = it->second;
    }
    const std::string reason = fileChangeRefusal(paths);
    if (!reason.empty()) reportRefusal("apply patch " + joinWords(paths), reason);
    respond(id, {{"decision", reason.empty() ? yes : no}});
    return;
  }

  // Answered even when unknown, so the server is not left waiting.
  respondError(id, kMethodNotFound, "unsupported request: " + method);
}

// ---- notifications -----------------------------------------------------------------------------

void CodexSession::emitOutput(const std::string& text) {
  // Lets callers pass on missing fields, which stringAt() gives as "", without a test of their
  // own.
  if (text.empty()) return;
  events_.emitPiece("pty:output:" + options_.id, toTerminalLines(text));
}

// Keeps the state that approvals and interrupt() rely on, and shows the rest as text. Methods not
// named here are ignored.
void CodexSession::handleNotification(const std::string& method, const json& params) {
  if (method == "item/started") {
    const json& item = memberAt(params, "item");
    const std::string type = stringAt(item, "type");
    if (type == "fileChange") {
      std::vector<std::string> paths;
      const json& changes = memberAt(item, "changes");
      if (changes.is_array()) {
        for (const auto& change : changes) {
          if (const std::string path = stringAt(change, "path"); !path.empty()) paths.push_back(path);
        }
      }
      std::lock_guard lock(stateMu_);
      // Has to be in place before the approval request for this item is handled. Output lines are
      // handled one after another, so an earlier notification has been recorded by then.
      fileChanges_[stringAt(item, "id")] = std::move(paths);
    } else if (type == "commandExecution") {
      const std::string command = codexExtractInner(stringAt(item, "command"));
      if (!command.empty()) emitOutput("\r\n$ " + command + "\r\n");
    }
    return;
  }
  if (method == "item/completed") {
    const json& item = memberAt(params, "item");
    if (stringAt(item, "type") == "fileChange") {
      std::lock_guard lock(stateMu_);
      // The item is over and its paths are no longer needed; without this the map would grow for
      // the whole session.
      fileChanges_.erase(stringAt(item, "id"));
    }
    return;
  }
  if (method == "turn/started") {
    const std::string turn = stringAt(memberAt(params, "turn"), "id");
    std::lock_guard lock(stateMu_);
    // The same test as in sendMessage(), since either the answer or this notification may come
    // first.
    if (!turn.empty() && turn != lastCompletedTurn_) turnId_ = turn;
    return;
  }
  if (method == "turn/completed") {
    const json& turn = memberAt(params, "turn");
    {
      std::lock_guard lock(stateMu_);
      lastCompletedTurn_ = stringAt(turn, "id");
      // A late end of "t7" leaves a running "t8" alone. An end without an id clears whatever turn
      // is noted.
      if (turnId_ == lastCompletedTurn_ || lastCompletedTurn_.empty()) turnId_.clear();
    }
    emitOutput(turnEndText(stringAt(turn, "status"), stringAt(memberAt(turn, "error"), "message")));
    return;
  }
  if (method == "codex/event/task_complete") {
    emitOutput("\r\n");
  } else if (method == "item/agentMessage/delta") {
    const std::string delta = stringAt(params, "delta");
    // The text may come under either name; "delta" is preferred.
    emitOutput(delta.empty() ? stringAt(params, "textDelta") : delta);
  } else if (method == "codex/event/agent_message_content_delta" || method == "item/commandExecution/outputDelta") {
    emitOutput(stringAt(params, "delta"));
  } else if (method == "codex/event/exec_command_begin") {
    std::vector<std::string> words;
    const json& command = memberAt(params, "command");
    if (command.is_array()) {
      for (const auto& w : command) {
        if (w.is_string()) words.push_back(w.get<std::string>());
      }
    }
    // Joined with plain spaces because this is only for display; no decision rests on it.
    if (!words.empty()) emitOutput("\r\n$ " + joinStrings(words, " ") + "\r\n");
  } else if (method == "error") {
    // Retries announce themselves as errors too; only the final one is news.
    const json& retry = memberAt(params, "willRetry");
    // A missing or non-boolean willRetry counts as final, so that error is shown.
    if (retry.is_boolean() && retry.get<bool>()) return;
    emitOutput(problemLine("error", stringAt(memberAt(params, "error"), "message")));
  } else if (method == "warning") {
    emitOutput(problemLine("warning", stringAt(params, "message")));
  }
}

}  // namespace quillet::codex
