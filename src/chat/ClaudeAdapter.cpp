#include "chat/ClaudeAdapter.h"

#include <signal.h>

#include "chat/ClaudeLaunch.h"
#include "core/Strings.h"
#include "platform/LineReader.h"

namespace quillet::chat {

namespace {

// Output lines are held up to this length; the CLI's lines (a whole assistant message with
// tool input) stay far below it.
constexpr size_t kMaxOutputLine = 1 << 20;
constexpr size_t kMaxErrorLine = 64 * 1024;
// After the child and its group are gone, readers normally see end of file at once; a stream
// still held open by something that left the group is abandoned after this long.
constexpr std::chrono::seconds kReaderDrain{3};

}  // namespace

ClaudeCLI::ClaudeCLI(ClaudeAdapterOptions options)
    : options_(std::move(options)), events_(options_.eventCapacity), prompts_(options_.promptCapacity) {}

ClaudeCLI::~ClaudeCLI() {
  (void)stop();
  if (waitTask_.joinable()) waitTask_.join();
  // Without a waiter (start failed half-way) nothing else ends these.
  prompts_.close();
  events_.close();
}

void ClaudeCLI::emit(RuntimeEvent ev) { events_.push(std::move(ev)); }

void ClaudeCLI::emitError(std::string text) {
  emit({std::string(event::kError), std::move(text), nlohmann::json::object()});
}

std::optional<RuntimeEvent> ClaudeCLI::nextEvent() { return events_.pop(); }

Status ClaudeCLI::start(const AdapterConfig& config) {
  auto program = findClaude(options_.home);
  if (!program) return std::unexpected(program.error());

  platform::SpawnSpec spec;
  spec.argv.push_back(*program);
  auto args = buildClaudeArgs(config.permissionMode, config.model, config.resumeSessionId);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  guardrails::GuardedLaunch launch = config.guarded;
  if (launch.home.empty()) launch.home = options_.home;
  spec.env = guardrails::withGuardVariables(buildClaudeEnv(processEnv(), launch, config.env), config.guard != nullptr);
  spec.guard = config.guard;
  spec.boundary = config.boundary;
  spec.workDir = config.workDir.empty() ? options_.home : config.workDir;

  // The child leads a process group of its own, so stop() can end whatever it started too (a
  // tool's command keeps running after the CLI itself was killed).
  auto child = platform::PipedChild::start(spec);
  if (!child) {
    const auto& [step, cause] = child.error();
    return fail(step == "start" ? "start claude" : step + " pipe", cause);
  }
  child_.emplace(std::move(*child));
  outReader_ = std::make_unique<platform::LineReader>(child_->outFd(), kMaxOutputLine);
  errReader_ = std::make_unique<platform::LineReader>(child_->errFd(), kMaxErrorLine);
  {
    std::lock_guard lock(mu_);
    started_ = true;
  }
  writerTask_ = std::jthread([this] { writeLoop(); });
  stdoutTask_ = std::jthread([this] { readLoop(); });
  stderrTask_ = std::jthread([this] { readStderr(); });
  waitTask_ = std::jthread([this] { waitLoop(); });
  return ok();
}

Status ClaudeCLI::sendMessage(const std::string& text) {
  {
    std::lock_guard lock(mu_);
    if (!started_ || writerGone_ || exited_) return fail("claude is not running");
  }
  // Always one JSON object per line: text that looks like an option never reaches an argv.
  if (!prompts_.tryPushMessage(userMessageLine(text))) return fail("prompt queue full");
  return ok();
}

Status ClaudeCLI::respondToApproval(const std::string& approvalId, const std::string& decision) {
  if (decision != "allow" && decision != "deny") return fail("unknown decision: " + decision);
  nlohmann::json input;
  {
    std::lock_guard lock(pendingMu_);
    auto it = pending_.find(approvalId);
    if (it == pending_.end()) return fail("no pending approval: " + approvalId);
    input = std::move(it->second);
    pending_.erase(it);
  }
  if (!prompts_.pushControl(approvalResponseLine(approvalId, decision == "allow", input))) {
    return fail("claude is not running");
  }
  return ok();
}

Status ClaudeCLI::interrupt() {
  std::string id;
  {
    std::lock_guard lock(mu_);
    if (!started_ || closed_ || exited_) return ok();
    id = "interrupt-" + std::to_string(++interrupts_);
  }
  (void)prompts_.pushControl(interruptLine(id));
  return ok();
}

Status ClaudeCLI::stop() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return ok();
    closed_ = true;
    if (!started_) return ok();
  }
  // A question still open gets its answer, so nothing the user never allowed runs meanwhile.
  {
    std::lock_guard lock(pendingMu_);
    for (const auto& [id, input] : pending_) (void)prompts_.pushControl(approvalResponseLine(id, false, input));
    pending_.clear();
  }
  prompts_.pushTerminate();
  std::unique_lock lock(mu_);
  if (!exitedCv_.wait_for(lock, options_.stopGrace, [&] { return exited_; })) {
    lock.unlock();
    killGroup();
  }
  return ok();
}

void ClaudeCLI::killGroup() {
  // The waiter reaps only after it marked the child exited; until then its pid, and so the
  // group id, still belong to it.
  std::lock_guard lock(mu_);
  if (!exited_) child_->killGroup(SIGKILL);
}

void ClaudeCLI::writeLoop() {
  for (;;) {
    auto item = prompts_.pop();
    if (!item || item->kind == PromptItem::Kind::Terminate) break;
    if (item->kind == PromptItem::Kind::Message) {
      std::lock_guard lock(mu_);
      if (closed_) continue;  // stopping: queued messages are not delivered any more
    }
    item->payload.push_back('\n');
    if (auto sent = child_->write(item->payload); !sent) {
      bool quiet;
      {
        std::lock_guard lock(mu_);
        quiet = closed_ || exited_;  // the end of the session, not a fault to report
      }
      if (!quiet) emitError("stdin " + sent.error().message);
      break;
    }
  }
  {
    std::lock_guard lock(mu_);
    writerGone_ = true;
  }
  // End of input: the CLI finishes what it does and exits.
  child_->closeInput();
}

void ClaudeCLI::handleLine(std::string_view line) {
  nlohmann::json msg = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) {
    // Blank or broken: the translator says which.
    for (auto& ev : translator_.translateLine(line)) emit(std::move(ev));
    return;
  }
  if (auto type = msg.find("type"); type != msg.end() && *type == "control_request") {
    auto id = msg.find("request_id");
    const std::string requestId = id != msg.end() && id->is_string() ? id->get<std::string>() : std::string();
    auto request = msg.find("request");
    std::string subtype;
    nlohmann::json input = nlohmann::json::object();
    if (request != msg.end() && request->is_object()) {
      auto st = request->find("subtype");
      if (st != request->end() && st->is_string()) subtype = st->get<std::string>();
      auto in = request->find("input");
      if (in != request->end() && in->is_object()) input = *in;
    }
    if (subtype == "can_use_tool") {
      std::lock_guard lock(pendingMu_);
      pending_[requestId] = std::move(input);
    } else {
      // A question this app does not answer is refused at once, so the CLI never waits on it.
      (void)prompts_.pushControl(unsupportedResponseLine(requestId, subtype));
    }
  }
  for (auto& ev : translator_.translate(msg)) emit(std::move(ev));
}

void ClaudeCLI::readerDone() {
  {
    std::lock_guard lock(mu_);
    ++readersDone_;
  }
  exitedCv_.notify_all();
}

void ClaudeCLI::readLoop() {
  outReader_->run([this](std::string_view line) { handleLine(line); },
                  [this] { emitError("output line too long (over 1 MiB); skipped"); });
  readerDone();
}

void ClaudeCLI::readStderr() {
  errReader_->run(
      [this](std::string_view line) {
        if (!trimSpace(line).empty()) emitError(std::string(line));
      },
      [this] { emitError("error line too long (over 64 KiB); skipped"); });
  readerDone();
}

void ClaudeCLI::waitLoop() {
  child_->waitExited();
  {
    std::lock_guard lock(mu_);
    // Whatever the CLI started goes with it; the pid is not reaped yet, so the group is ours.
    child_->killGroup(SIGKILL);
    exited_ = true;
  }
  exitedCv_.notify_all();
  const platform::ExitStatus status = child_->wait();
  // The writer may be blocked on a child that no longer reads.
  child_->closeInput();
  prompts_.close();
  writerTask_.join();
  {
    std::unique_lock lock(mu_);
    if (!exitedCv_.wait_for(lock, kReaderDrain, [&] { return readersDone_ == 2; })) {
      outReader_->wake();
      errReader_->wake();
    }
  }
  stdoutTask_.join();
  stderrTask_.join();
  {
    std::lock_guard lock(pendingMu_);
    pending_.clear();
  }
  emit({std::string(event::kSessionExited), status.succeeded() ? "" : status.describe(),
        nlohmann::json::object()});
  events_.close();
}

}  // namespace quillet::chat
