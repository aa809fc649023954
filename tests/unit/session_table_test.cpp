// The session table the terminal, chat and Codex sessions share: the "not found" text of each
// kind, an ended session dropping only its own entry, reserved ids, and kept things dropped
// outside the lock (a session's thread uses the table on its way out while it is joined).
#include "core/SessionTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillet {
namespace {

struct FakeSession {
  std::string id;
};
using Table = SessionTable<FakeSession>;

std::shared_ptr<FakeSession> session(std::string id) { return std::make_shared<FakeSession>(FakeSession{std::move(id)}); }

TEST(SessionTable, AnUnknownIdFailsWithTheTextOfItsKind) {
  struct Case {
    std::string kind, id, expected;
  };
  const std::vector<Case> cases = {
      {"session", "nope", "session not found: nope"},
      {"chat session", "c", "chat session not found: c"},
      {"codex session", "tab-1", "codex session not found: tab-1"},
  };
  for (const auto& c : cases) {
    Table table(c.kind);
    table.put("other", session("other"));
    auto found = table.require(c.id);
    ASSERT_FALSE(found) << c.kind;
    EXPECT_EQ(found.error().message, c.expected);
    EXPECT_EQ(table.find(c.id), nullptr);
  }
  Table table("session");
  auto live = session("a");
  table.put("a", live);
  auto found = table.require("a");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, live);
}

TEST(SessionTable, AnEndedSessionDropsOnlyItsOwnEntry) {
  Table table("codex session");
  auto old = session("tab");
  table.put("tab", old);
  // The old session was closed and a new one took its id before the old one's end came round.
  ASSERT_EQ(table.take("tab"), old);
  auto fresh = session("tab");
  table.put("tab", fresh);

  EXPECT_FALSE(table.remove("tab", *old));
  EXPECT_FALSE(table.retire("tab", *old));
  EXPECT_EQ(table.find("tab"), fresh);
  EXPECT_TRUE(table.takeKept().empty());

  // Its own end retires it: the entry goes and it waits among the kept to be joined.
  EXPECT_TRUE(table.retire("tab", *fresh));
  EXPECT_FALSE(table.contains("tab"));
  EXPECT_EQ(table.takeKept(), std::vector<std::shared_ptr<FakeSession>>{fresh});

  auto other = session("x");
  table.put("x", other);
  EXPECT_TRUE(table.remove("x", *other));
  EXPECT_EQ(table.size(), 0u);
}

TEST(SessionTable, AReservedIdIsTakenUntilItsSessionSettles) {
  Table table("chat session");
  ASSERT_TRUE(table.reserve("same"));
  EXPECT_TRUE(table.taken("same"));
  EXPECT_FALSE(table.contains("same"));
  auto again = table.reserve("same");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "chat session already exists: same");
  bool started = false;
  auto added = table.add("same", [&]() -> Result<std::shared_ptr<FakeSession>> {
    started = true;
    return session("same");
  });
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, "chat session already exists: same");
  EXPECT_FALSE(started);

  // A session that ended while it started stays out; the id is free again.
  table.settle("same", session("same"), [](const FakeSession&) { return false; });
  EXPECT_FALSE(table.taken("same"));
  ASSERT_TRUE(table.reserve("same"));
  auto live = session("same");
  table.settle("same", live, [](const FakeSession&) { return true; });
  EXPECT_EQ(table.find("same"), live);

  ASSERT_TRUE(table.add("made", [] { return Result<std::shared_ptr<FakeSession>>(session("made")); }));
  EXPECT_TRUE(table.contains("made"));
  auto failed = table.add("broken", [] { return Result<std::shared_ptr<FakeSession>>(fail("start: no such program")); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "start: no such program");
  EXPECT_FALSE(table.taken("broken"));
}

// A kept thing whose drop joins a thread that uses the table, as a session's reader does on its
// way out. Were it dropped under the table's lock, that thread could not go on: the probe then
// notes it (after a generous bound) instead of hanging the test.
struct Probe;
using ProbeTable = SessionTable<FakeSession, std::unique_ptr<Probe>>;
struct Probe {
  ProbeTable& table;
  std::string name;
  bool finished;
  std::vector<std::string>& dropped;
  std::vector<std::jthread>& users;  // joined by the test once every lock is released

  ~Probe() {
    auto used = std::make_shared<std::promise<void>>();
    auto done = used->get_future();
    std::jthread user([&table = table, used] {
      (void)table.size();
      used->set_value();
    });
    const bool free = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    dropped.push_back(free ? name : name + " under the lock");
    users.push_back(std::move(user));
  }
};

TEST(SessionTable, KeptThingsAreDroppedOutsideTheLockOnlyOnceFinished) {
  std::vector<std::string> dropped;
  std::vector<std::jthread> users;
  ProbeTable table("session");
  auto probe = [&](std::string name, bool finished) {
    return std::make_unique<Probe>(table, std::move(name), finished, dropped, users);
  };
  table.keep(probe("running", false));
  table.keep(probe("ended-1", true));
  table.keep(probe("ended-2", true));

  table.reap([](const std::unique_ptr<Probe>& p) { return p->finished; });
  EXPECT_EQ(dropped, (std::vector<std::string>{"ended-1", "ended-2"}));

  table.reap();
  EXPECT_EQ(dropped, (std::vector<std::string>{"ended-1", "ended-2", "running"}));
}

}  // namespace
}  // namespace quillet
