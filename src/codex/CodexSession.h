// One conversation with the Codex CLI in its application-server mode: the CLI runs as a child
// that speaks JSON-RPC, one object per line, on its standard input and output. We start a
// thread, send the user's turns, answer the server's approval requests by the command policy,
// and turn its notifications into terminal text for the page ("pty:output:<id>"); the end of
// the session is "pty:exit:<id>".
//
// Thread rules: the public methods may be called from any thread, several at once. One reader
// thread per session reads the server's output (its error stream goes nowhere), answers its
// requests and delivers responses to the callers waiting in sendRequest. When the output ends,
// every waiting call fails, the owner's end callback runs on the reader thread, then the exit
// event goes out. The destructor stops the child and joins the reader; it must not run on the
// reader thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/EventSink.h"
#include "core/Result.h"
#include "platform/PipedChild.h"
#include "platform/Spawn.h"

namespace quillet::codex {

struct CodexSessionOptions {
  std::string id;               // chosen by the page; names the events
  // The CLI with its arguments, environment and working folder; with a boundary the server is
  // not asked for a sandbox of its own (the kernel boundary holds its commands instead).
  platform::SpawnSpec command;
  std::string workspace;        // the workspace root, for the boundary on file changes
  bool workspaceOnly = true;    // the boundary is on
};

class CodexSession {
 public:
  using LogFn = std::function<void(const std::string&)>;
  using EndFn = std::function<void(CodexSession&)>;

  // Starts the child and its reader. Errors: "codex stdin: …", "codex stdout: …",
  // "codex start: …".
  static Result<std::shared_ptr<CodexSession>> start(CodexSessionOptions options, EventSink& events,
                                                     LogFn log, EndFn onEnd);

  // A session with no server: what it would write to one is dropped, and lines of server output
  // reach it only through handleLine(). For checking the protocol handling on its own.
  static std::shared_ptr<CodexSession> withoutServer(CodexSessionOptions options, EventSink& events, LogFn log);

  // Only start() and withoutServer() can make one.
  class Key {
    friend class CodexSession;
    Key() = default;
  };
  CodexSession(Key, CodexSessionOptions options, EventSink& events, LogFn log, EndFn onEnd);
  ~CodexSession();
  CodexSession(const CodexSession&) = delete;
  CodexSession& operator=(const CodexSession&) = delete;

  const std::string& id() const { return options_.id; }
  pid_t pid() const { return child_ ? child_->pid() : -1; }
  std::string threadId() const;

  // "initialize" (its answer ignored), the "initialized" notification, then "thread/start" with
  // the working folder, the "untrusted" approval policy and the sandbox the boundary asks for.
  // Error: "thread/start failed: …".
  Status openThread();
  // "turn/start" with the text. Errors: "codex session not initialized", the request's error.
  Status sendMessage(const std::string& text);
  // "turn/interrupt" for the turn under way. Errors: "codex session not initialized",
  // "no turn in progress", the request's error.
  Status interrupt();

  // Sends a request and waits for its answer: the result, or "<method>: error response" when
  // the server answered with an error, "<method>: codex server exited" when its output ended.
  Result<nlohmann::json> sendRequest(const std::string& method, nlohmann::json params);

  // One line of the server's output, without its line end: a response to one of our requests, a
  // request of the server's (answered), or a notification. The reader thread calls it; a session
  // without a server takes it from its owner.
  void handleLine(std::string_view line);

  // Closes the child's input, gives it 2 s to end, then kills its process group. Any thread,
  // more than once.
  void stop();
  // Waits for the reader thread. Not on the reader thread itself.
  void join();

 private:
  struct Pending {
    std::string method;
    std::promise<Result<nlohmann::json>> answer;
  };

  void readLoop();
  void handleResponse(const nlohmann::json& message);
  void handleServerRequest(const std::string& method, const nlohmann::json& params, const nlohmann::json& id);
  void handleNotification(const std::string& method, const nlohmann::json& params);
  void failPending();

  Status writeMessage(const nlohmann::json& message);
  void respond(const nlohmann::json& id, nlohmann::json result);
  void respondError(const nlohmann::json& id, int code, const std::string& message);
  void emitOutput(const std::string& text);
  // Logs the refusal, shows the reason in the terminal.
  void reportRefusal(const std::string& what, const std::string& reason);

  // The reason to refuse a change of these files, or "".
  std::string fileChangeRefusal(const std::vector<std::string>& paths) const;

  CodexSessionOptions options_;
  EventSink& events_;
  LogFn log_;
  EndFn onEnd_;
  std::unique_ptr<platform::PipedChild> child_;

  std::atomic<int64_t> nextId_{0};
  std::mutex pendingMu_;  // guards pending_ and ended_
  std::map<int64_t, Pending> pending_;
  bool ended_ = false;

  mutable std::mutex stateMu_;  // guards threadId_, the turn ids, fileChanges_
  std::string threadId_;
  std::string turnId_;            // the turn under way, "" between turns
  std::string lastCompletedTurn_;
  std::map<std::string, std::vector<std::string>> fileChanges_;  // item id -> paths it touches

  std::thread reader_;
};

}  // namespace quillet::codex
