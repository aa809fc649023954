// A shell for App start-up in tests: events go nowhere, the folder chooser is always cancelled.
#pragma once

#include <string>

#include "core/EventSink.h"
#include "core/ShellContext.h"

namespace quillet::testing {

class NullShell : public ShellContext {
 public:
  EventSink& events() override { return sink_; }
  Result<std::string> chooseDirectory(const std::string&) override { return std::string(); }
  void quit() override {}

 private:
  NullEventSink sink_;
};

}  // namespace quillet::testing
