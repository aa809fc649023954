/*
 * Groups equal ids together, catalogue ids first, by counting the requests and then emitting each
 * id as often as it was counted.
 */
#include "setup/InstallOrder.h"

#include <map>

#include "setup/DependencyCatalog.h"
#include "setup/InstallCommands.h"

namespace quillet::setup {

std::vector<std::string> normalizeInstallOrder(const std::vector<std::string>& ids) {
  if (ids.size() < 2) return ids;
  std::map<std::string, int> counts;
  for (const auto& id : ids) ++counts[id];
  std::vector<std::string> out;
  out.reserve(ids.size());
  auto take = [&](const std::string& id) {
    auto it = counts.find(id);
    if (it == counts.end()) return;
    out.insert(out.end(), static_cast<size_t>(it->second), id);
    // Zeroing the count makes later calls for this id add nothing: claude, xcode-tools, claude
    // becomes xcode-tools, claude, claude.
    it->second = 0;
  };
  for (const auto& row : dependencyCatalog()) take(row.id);
  for (const auto& id : ids) take(id);
  return out;
}

int totalInstallEstimate(const std::vector<std::string>& ids) {
  int total = 0;
  for (const auto& id : ids) total += installEstimate(id);
  return total;
}

}  // namespace quillet::setup
