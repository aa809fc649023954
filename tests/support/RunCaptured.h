// Runs a child to its end with its standard output and error caught together.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/Spawn.h"
#include "platform/Streams.h"

namespace quillet::testing {

struct Ran {
  int code = -1;
  std::string output;  // standard output and error together
};

inline Ran runCaptured(const platform::SpawnSpec& spec) {
  auto out = platform::makePipe();
  if (!out) return {-1, out.error().message};
  auto child = platform::spawnProcess(spec, {-1, out->second.get(), out->second.get(), false, -1});
  if (!child) return {-1, child.error().message};
  out->second.reset();
  Ran ran;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out->first.get(), buf, sizeof buf)) > 0) ran.output.append(buf, static_cast<size_t>(n));
  ran.code = child->wait().code;
  return ran;
}

}  // namespace quillet::testing
