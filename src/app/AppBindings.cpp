// The page-facing method table: one line per bound method.
#include "app/App.h"
#include "bridge/Registry.h"

namespace quillet {

void App::bindMethods(bridge::Registry& r) {
  r.bind("GetVersion", [this] { return GetVersion(); });
}

}  // namespace quillet
