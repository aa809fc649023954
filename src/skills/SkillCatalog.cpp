/*
 * Builds the skill table in code on each call and turns its entries into JSON. Every row starts
 * from the four descriptive strings, then passes through one of two helpers that either fills in
 * the setup details or flags it as coming soon. Extras such as package names are patched onto the
 * row just added. The page list is derived from the same rows, so an entry is edited in one place
 * only.
 */
#include "skills/SkillCatalog.h"

namespace quillet::skills {

// nlohmann::json finds this by argument-dependent lookup, so it must stay in the namespace of
// BundledSkill. The first four keys are written even when empty; a reader must take a missing
// optional key as false or empty.
void to_json(nlohmann::json& j, const BundledSkill& s) {
  j = nlohmann::json::object();
  j["id"] = s.id;
  j["name"] = s.name;
  j["description"] = s.description;
  j["category"] = s.category;
  if (s.comingSoon) j["comingSoon"] = true;
  if (!s.installCommand.empty()) j["installCommand"] = s.installCommand;
  if (!s.cliCommand.empty()) j["cliCommand"] = s.cliCommand;
  if (!s.commandFile.empty()) j["commandFile"] = s.commandFile;
  if (!s.brewPackage.empty()) j["brewPackage"] = s.brewPackage;
  if (!s.updateCommand.empty()) j["updateCommand"] = s.updateCommand;
}

namespace {

// All four parameters are strings, so swapped arguments still compile; keep the order id, name,
// description, category.
BundledSkill entry(std::string id, std::string name, std::string description, std::string category) {
  BundledSkill s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.description = std::move(description);
  s.category = std::move(category);
  return s;
}

}  // namespace

std::vector<BundledSkillRecord> bundledSkillRecords() {
  auto installable = [](BundledSkill s, std::string script, std::string cli, std::string commandFile,
                        std::string docPath) {
    // `script` is a bare file name: "setup_pdf_tools.sh" gives "bash
    // ~/.config/quillet/skills/setup_pdf_tools.sh". The path is unquoted so that the shell expands
    // `~`, which means a name with spaces would be split.
    s.installCommand = "bash ~/.config/quillet/skills/" + script;
    s.cliCommand = std::move(cli);
    s.commandFile = std::move(commandFile);
    BundledSkillRecord r;
    r.skill = std::move(s);
    r.skillDocPath = std::move(docPath);
    return r;
  };
  // Leaves the command fields and the document path empty, so the JSON for such a row has
  // `comingSoon` but no `installCommand`.
  auto comingSoon = [](BundledSkill s) {
    s.comingSoon = true;
    BundledSkillRecord r;
    r.skill = std::move(s);
    return r;
  };

  std::vector<BundledSkillRecord> rows;
  rows.push_back(installable(entry("google", "Google Workspace",
                              "Gmail, Calendar, Drive, Sheets, Docs, Contacts & Tasks.", "google"),
                             "setup_gworkspace.sh", "gog", "google.md", "skills/google/SKILL.md"));
  // `rows.back()` is the row pushed just above, so these lines must stay ahead of the next
  // push_back.
  rows.back().skill.brewPackage = "steipete/tap/gogcli";
  rows.back().brewFormula = "gogcli";

  rows.push_back(installable(entry("market-data", "Market Data",
                              "Stock quotes, financials, SEC filings, analyst estimates & options.", "finance"),
                             "setup_market_data.sh", "openbb", "market.md", "skills/market-data/SKILL.md"));
  rows.back().skill.updateCommand =
      "uv pip install --upgrade --python ~/quillet/venv/bin/python3 openbb openbb-yfinance openbb-cli";
  // Names the same three packages as the upgrade command above; change both together.
  rows.back().pythonPackages = {"openbb", "openbb-cli", "openbb-yfinance"};

  rows.push_back(installable(entry("pdf-tools", "PDF Tools",
                              "Compress, merge, split, rotate, encrypt, OCR, extract tables & text from PDFs.",
                              "productivity"),
                             "setup_pdf_tools.sh", "pdfkit", "pdf.md", "skills/pdf/SKILL.md"));
  rows.back().removeHomePaths = {".config/quillet/bin/pdfkit"};

  rows.push_back(installable(entry("web-reader", "Website Reader", "Read and collect data from any website.",
                              "productivity"),
                             "setup_webreader.sh", "playwright", "webreader.md", "skills/web-reader/SKILL.md"));
  rows.back().pythonPackages = {"playwright", "playwright-stealth"};
  rows.back().removeHomePaths = {".config/quillet/skills/webreader.py"};

  rows.push_back(comingSoon(entry("tax-accounting", "Tax Accounting",
                             "Receipt scanning, expense categorization, mileage tracking & tax-ready reports.",
                             "finance")));
  rows.push_back(comingSoon(entry("equity-research", "Equity Research",
                             "Build DCFs, comps, and LBO models with AI-driven financial analysis.", "finance")));
  rows.push_back(comingSoon(entry("google-maps", "Google Maps",
                             "Place details, ratings, reviews, hours, photos & nearby search.", "google")));
  return rows;
}

std::vector<BundledSkill> bundledSkills() {
  std::vector<BundledSkill> out;
  // Moving out of the rows is fine because the vector is a temporary that lives until the loop
  // ends and belongs to this call alone.
  for (auto& row : bundledSkillRecords()) out.push_back(std::move(row.skill));
  return out;
}

}  // namespace quillet::skills
