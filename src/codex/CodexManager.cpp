/*
 * Carries the page's calls to the session that holds the id, and keeps sessions until their
 * readers are joined. A session that ends by itself retires on its own reader, which cannot join
 * itself, so it stays among the kept ones until create(), close() or stopAll() collects it. Joins
 * are done on sessions already taken out of the table, because a reader needs the table's lock to
 * finish.
 */
#include "codex/CodexManager.h"

#include <memory>
#include <vector>

namespace quillet::codex {

CodexManager::CodexManager(EventSink& events, LogFn log, IdInUse idInUse)
    : events_(events), log_(std::move(log)), idInUse_(std::move(idInUse)) {}

CodexManager::~CodexManager() { stopAll(); }

Status CodexManager::create(CodexSessionOptions options) {
  reap();
  // Copied first, since the options are moved into the session below.
  const std::string id = options.id;
  std::shared_ptr<CodexSession> session;
  // Started under the table's lock: a close or a second create of the id waits until it is in.
  auto added = sessions_.add(id, [&]() -> Result<std::shared_ptr<CodexSession>> {
    if (idInUse_ && idInUse_(id)) return fail("codex session already exists: " + id);
    auto started = CodexSession::start(std::move(options), events_, log_, [this](CodexSession& ended) {
      (void)sessions_.retire(ended.id(), ended);
    });
    if (started) session = *started;
    return started;
  });
  if (!added) return added;

  // Outside the table's lock: this waits for the server's answers, and a reader whose server dies
  // needs that lock in retire().
  if (auto opened = session->openThread(); !opened) {
    close(id);
    return opened;
  }
  log_("codex session: started id=" + id + " thread=" + session->threadId() +
       " pid=" + std::to_string(session->pid()));
  return ok();
}

Status CodexManager::send(const std::string& id, const std::string& text) {
  auto session = sessions_.require(id);
  if (!session) return std::unexpected(session.error());
  return (*session)->sendMessage(text);
}

Status CodexManager::interrupt(const std::string& id) {
  auto session = sessions_.require(id);
  if (!session) return std::unexpected(session.error());
  return (*session)->interrupt();
}

void CodexManager::close(const std::string& id) {
  if (auto session = sessions_.take(id)) {
    session->stop();
    session->join();
  }
  reap();
}

void CodexManager::reap() {
  for (auto& session : sessions_.takeKept()) session->join();
}

void CodexManager::stopAll() {
  std::vector<std::shared_ptr<CodexSession>> sessions = sessions_.takeAll();
  for (auto& session : sessions_.takeKept()) sessions.push_back(std::move(session));
  // Outside the lock: each reader takes it once more on its way out.
  for (auto& session : sessions) session->stop();
  for (auto& session : sessions) session->join();
}

}  // namespace quillet::codex
