// The order in which the install queue works through the requested ids.
#pragma once

#include <string>
#include <vector>

namespace quillet::setup {

// Catalogue tools first in catalogue order (Homebrew before the build tools, both before the
// Homebrew formulas), then every other id (the AI tools) in the order first requested.
// Duplicates stay; fewer than two ids come back unchanged.
std::vector<std::string> normalizeInstallOrder(const std::vector<std::string>& ids);

// The sum of the estimates of every entry (30 s for an id without one).
int totalInstallEstimate(const std::vector<std::string>& ids);

}  // namespace quillet::setup
