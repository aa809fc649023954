// CPU priority of work the user did not ask for.
#pragma once

#include <chrono>
#include <stop_token>

namespace quillet::platform {

// Lowers the calling thread's CPU priority by ten steps of nice (to at most 19). Programs the
// thread starts from then on inherit it. For start-up chores (checking for an interpreter,
// updating an AI tool) that must not slow the terminal the user is working in: with the CPU
// otherwise idle they run as fast as before. Never fails; a refusal leaves the priority as it was.
void lowerThisThreadsPriority() noexcept;

// The opening of a start-up chore on its own thread: waits `delay` (not at all when zero) unless
// `stop` comes first, then lowers the thread's priority. False when stopped before it began.
bool beginBackgroundChore(std::stop_token stop, std::chrono::milliseconds delay);

}  // namespace quillet::platform
