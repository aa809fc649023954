// The skill catalogue, extraction of the skill tree, registration with the AI tools and removal,
// in a temporary HOME. The user's own skills, command files and links in the tools' folders must
// come through every operation untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "../support/FakeTool.h"
#include "../support/FileText.h"
#include "../support/HomeSnapshot.h"
#include "../support/TempHome.h"
#include "platform/CommandEnv.h"
#include "platform/ProcessRunner.h"
#include "skills/SkillCatalog.h"
#include "skills/SkillDocument.h"
#include "skills/SkillExtractor.h"
#include "skills/SkillRegistrar.h"
#include "skills/SkillRemover.h"

namespace quillet::skills {
namespace {

namespace fs = std::filesystem;
using quillet::testing::readText;
using quillet::testing::snapshotTree;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask keeps
// the permission, set-id and sticky bits and drops the file type, which lets callers compare with
// plain values such as 0755.
mode_t modeOf(const fs::path& p) {
  struct stat st{};
  // A failed lstat is reported here and the zeroed struct then yields mode 0, because a fatal
  // ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Skill folders relative to HOME. Registration must fill each of them and removal must clear each,
// so the tests loop over this list and the folder count below multiplies by its length.
const char* const kRoots[] = {".claude/skills", ".agents/skills", ".codex/skills"};

// Registration and removal against a temporary HOME, with every log line kept.
struct SkillsFixture : ::testing::Test {
  TempHome home;
  // Filled by the log callback from deps(). Some tests compare the whole list, so an extra line
  // logged by a registration or removal makes them fail.
  std::vector<std::string> logged;
  // Commands that "exist": every catalogue skill's command, so each counts as installed.
  std::vector<std::string> onPath = [] {
    // Built from the catalogue, so a new skill's command counts as installed without a change
    // here. Tests that need a missing tool overwrite or clear onPath afterwards.
    std::vector<std::string> all;
    for (const auto& row : bundledSkillRecords()) {
      if (!row.skill.cliCommand.empty()) all.push_back(row.skill.cliCommand);
    }
    return all;
  }();
  platform::ProcessRunner runner;
  TempDir tools;  // fakes for brew and uv

  // The callbacks capture the fixture and read it when called, not when built, so a change to
  // onPath also reaches objects made earlier. The fixture must outlive them.
  SkillDeps deps() {
    SkillDeps d;
    d.home = [this] { return home.str(); };
    d.log = [this](const std::string& line) { logged.push_back(line); };
    d.commandExists = [this](const std::string& name) {
      return std::find(onPath.begin(), onPath.end(), name) != onPath.end();
    };
    return d;
  }
  // Each call builds a new registrar, and remover() does the same, so two operations share no
  // object of their own. What one leaves for the next is on disk or in the fixture.
  SkillRegistrar registrar() { return SkillRegistrar(deps()); }
  SkillRemover remover() {
    RemoverDeps d;
    d.skill = deps();
    d.runner = &runner;
    // Looks only in the fixture's tools folder, so a real brew or uv on the machine is never found
    // or run. An empty string means the command is absent, which is the state until a test writes
    // a fake.
    d.findCommand = [this](const std::string& name) {
      fs::path p = tools.path() / name;
      return fs::exists(p) ? p.string() : std::string();
    };
    d.commandEnv = [] { return processEnv(); };
    return SkillRemover(std::move(d));
  }
  // The argument must stay relative: joining an absolute path with the filesystem operator
  // replaces the left side, and the result would lie outside the temporary home.
  fs::path at(const std::string& rel) const { return home.path() / rel; }
};

// ---- catalogue and documents ----------------------------------------------------------------

TEST(SkillCatalogue, JsonMatchesTheGoldenFile) {
  std::ifstream in(std::string(QUILLET_TEST_FIXTURES) + "/skills_catalogue.json");
  const auto golden = nlohmann::json::parse(in);
  // Compared as JSON values: key order and white space in the golden file do not matter, but the
  // order of the catalogue entries does.
  EXPECT_EQ(nlohmann::json(bundledSkills()), golden);
  // Coming-soon entries carry no install fields at all, not empty ones.
  const auto json = nlohmann::json(bundledSkills());
  // These are positions in the catalogue: entry 4 is a coming-soon skill and entry 0 an
  // installable one. Reordering the catalogue means choosing new indexes.
  EXPECT_FALSE(json[4].contains("installCommand"));
  EXPECT_FALSE(json[0].contains("comingSoon"));
}

TEST(SkillCatalogue, EveryInstallableSkillHasItsDocumentAndScriptInTheTree) {
  // No callback is set, because reading an embedded document needs neither a home folder nor a
  // command lookup.
  SkillDeps d;
  for (const auto& row : bundledSkillRecords()) {
    if (row.skill.comingSoon) continue;
    auto doc = readEmbeddedSkillDoc(d, row.skillDocPath);
    ASSERT_TRUE(doc) << row.skill.id;
    // Takes what follows the last slash, so an install command must end with the script's name and
    // carry no arguments after it. Without a slash, npos plus 1 wraps to 0 and the whole command
    // is used.
    const std::string script = row.skill.installCommand.substr(row.skill.installCommand.rfind('/') + 1);
    EXPECT_NE(assets::findFile(assets::skills(), script), nullptr) << script;
  }
  EXPECT_EQ(readEmbeddedSkillDoc(d, "skills/nope/SKILL.md").error().message,
            "cannot read embedded skills/nope/SKILL.md: file does not exist");
}

TEST(SkillDocument, DirectoryNamesFollowFrontMatterStemAndId) {
  struct Case {
    const char* what;
    std::string content;
    const char* id;
    const char* commandFile;
    std::vector<std::string> names;
  };
  // The first folder name is the front matter's, else the command file's stem, else the id. The id
  // and then the stem follow if not yet listed. So web, web-reader and webreader.md give web,
  // web-reader, webreader, while an unusable name with cmd.md and abc gives cmd, abc.
  const Case cases[] = {
      {"plain name", "---\nname: market\n---\nbody", "market-data", "market.md", {"market", "market-data"}},
      {"double quotes", "---\nname: \"pdf-tools\"\n---\n", "pdf-tools", "pdf.md", {"pdf-tools", "pdf"}},
      {"single quotes, spaces", "---\n  name:   'web'  \n---\n", "web-reader", "webreader.md",
       {"web", "web-reader", "webreader"}},
      {"CRLF opening is no front matter", "---\r\nname: other\r\n---\r\n", "x", "x.md", {"x"}},
      {"no closing marker", "---\nname: other\n", "google", "google.md", {"google"}},
      {"no front matter, no command file", "# Doc", "notes", "", {"notes"}},
      {"empty name falls through", "---\nname: \"\"\n---\n", "abc", "cmd.md", {"cmd", "abc"}},
      {"unsafe name is passed over", "---\nname: ../../Documents\n---\n", "abc", "", {"abc"}},
      {"dotted name is passed over", "---\nname: .system\n---\n", "abc", "cmd.md", {"cmd", "abc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(skillDirNamesForContent(c.content, c.id, c.commandFile), c.names) << c.what;
  }
}

TEST(SkillDocument, SafeNames) {
  // Covers empty names, path parts, separators, a leading dot or dash, a space and a line feed.
  // Dots, dashes and underscores are accepted further in, as the good names below show.
  for (const char* bad : {"", ".", "..", "../../Documents", "a/b", ".system", "-x", "a b", "a\nb"}) {
    EXPECT_FALSE(isSafeSkillName(bad)) << bad;
  }
  // The length limit is 64 characters: 65 fail here and exactly 64 pass below.
  EXPECT_FALSE(isSafeSkillName(std::string(65, 'a')));
  for (const char* good : {"google", "pdf-tools", "A.b_c-9", "x"}) EXPECT_TRUE(isSafeSkillName(good)) << good;
  EXPECT_TRUE(isSafeSkillName(std::string(64, 'a')));
}

TEST(SkillDocument, RenderedCommandBytes) {
  // The input has blank space on both sides of the body. The front matter, the indent before the
  // heading and the extra line feed at the end must all be gone, leaving one final line feed.
  const std::string rendered = renderClaudeCommand("---\nname: demo\n---\n\n  # Demo\n\nUse it.\n\n");
  const std::string expected =
      "## User Request\n\n- $ARGUMENTS\n\n## Help Mode\n\n"
      "If the request is empty, `help`, `--help`, or `?`, return a concise help menu before doing anything else. "
      "Include what the skill does, the exact managed command paths, three example requests, and key failure modes.\n\n"
      "## Rules\n\n"
      "- Read the installed `SKILL.md` first.\n"
      "- Do not say the skill is missing if it exists in the quillet-managed skill directories.\n"
      "- Treat DNS, auth, browser, and permission errors as runtime blockers, not missing-skill errors.\n\n"
      "Follow the instructions below to complete the user's request.\n\n"
      "# Demo\n\nUse it.\n";
  EXPECT_EQ(rendered, expected);
  EXPECT_EQ(renderClaudeCommand("").size(), 561u);  // the 560-byte preamble and the final line feed
  // A carriage return after the opening marker means the whole text is the body.
  EXPECT_TRUE(renderClaudeCommand("---\r\nname: x\r\n---\r\nbody").ends_with("---\r\nname: x\r\n---\r\nbody\n"));
}

// ---- extraction -------------------------------------------------------------------------------

TEST_F(SkillsFixture, ExtractionWritesTheTreeWithItsModes) {
  SkillExtractor extractor([this] { return home.str(); });
  ASSERT_TRUE(extractor.extract());
  const fs::path root = at(".config/quillet/skills");
  EXPECT_EQ(extractor.skillsDir(), root.string());
  for (const auto& file : assets::skills()) {
    // Uses the extractor's own rule to leave out files that are not written. That rule is pinned
    // separately by DevelopmentFilesAreSkipped, so a wrong rule does not go unnoticed here.
    if (SkillExtractor::skipped(file.path)) continue;
    EXPECT_EQ(readText(root / std::string(file.path)), file.bytes) << file.path;
    // Everything from the skill tree is executable, documents included, while the AGENTS.md placed
    // at the root gets 0644.
    EXPECT_EQ(modeOf(root / std::string(file.path)), 0755u) << file.path;
  }
  EXPECT_EQ(modeOf(root / "AGENTS.md"), 0644u);
  EXPECT_EQ(readText(root / "CLAUDE.md"), assets::findFile(assets::bundled(), "CLAUDE.md")->bytes);
  EXPECT_TRUE(fs::exists(root / "google/SKILL.md"));
}

// The PDF toolkit is built by the build and joins the tree; the extracted copy must run.
TEST_F(SkillsFixture, ExtractedPdfToolkitRuns) {
  SkillExtractor extractor([this] { return home.str(); });
  ASSERT_TRUE(extractor.extract());
  const fs::path program = at(".config/quillet/skills/pdf/pdfkit");
  // An ELF program starts with byte 7f and the letters ELF. The literal is split because E is a
  // hexadecimal digit and would otherwise be read as part of the escape.
  EXPECT_EQ(readText(program).substr(0, 4), "\x7f" "ELF");
  platform::ProcessRunner runner;
  platform::ProcessSpec spec;
  spec.argv = {program.string(), "--version"};
  auto ran = runner.run(spec);
  // A program that could not be run gives an error result. One that ran and exited with a failure
  // still gives a result, so its status is checked separately and its error output printed.
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_TRUE(ran->succeeded()) << ran->err;
  EXPECT_EQ(ran->out, "pdfkit 0.1.0\n");
}

TEST_F(SkillsFixture, ExtractionRestoresEditsKeepsExtrasAndReplacesLinks) {
  SkillExtractor extractor([this] { return home.str(); });
  ASSERT_TRUE(extractor.extract());
  const fs::path root = at(".config/quillet/skills");
  // Read before the tampering below, so the later comparison is with what the first extraction
  // wrote.
  const std::string original = readText(root / "setup_pdf_tools.sh");
  home.write(".config/quillet/skills/setup_pdf_tools.sh", "echo tampered\n");
  ::chmod((root / "setup_pdf_tools.sh").c_str(), 0700);
  // A file unknown to the tree, inside a folder that belongs to it: extraction must neither remove
  // nor change it.
  home.write(".config/quillet/skills/pdf/notes.txt", "mine");
  // A link planted where a file of the tree goes, and one where a folder goes.
  const fs::path outside = home.write("precious/target.txt", "keep me");
  // The real file has to go first, since creating a link fails where something already exists.
  fs::remove(root / "register_ai_skill.sh");
  fs::create_symlink(outside, root / "register_ai_skill.sh");
  home.write("precious/dir/keep.txt", "also mine");
  fs::remove_all(root / "web-reader");
  fs::create_directory_symlink(home.path() / "precious/dir", root / "web-reader");

  ASSERT_TRUE(extractor.extract());
  EXPECT_EQ(readText(root / "setup_pdf_tools.sh"), original);
  // The mode was set to 0700 because it differs from the 0755 of a fresh file. Restoring the
  // contents must therefore carry the old mode over to the new copy.
  EXPECT_EQ(modeOf(root / "setup_pdf_tools.sh"), 0700u) << "an existing file keeps its own mode";
  EXPECT_EQ(readText(root / "pdf/notes.txt"), "mine");
  EXPECT_FALSE(fs::is_symlink(root / "register_ai_skill.sh"));
  // Had the extractor written through the link, the script's text would now stand in this file.
  EXPECT_EQ(readText(outside), "keep me");
  EXPECT_FALSE(fs::is_symlink(root / "web-reader"));
  EXPECT_TRUE(fs::exists(root / "web-reader/SKILL.md"));
  // Following the folder link would have put the skill's document among the user's files, so the
  // link itself must be replaced by a real folder before anything is written below it.
  EXPECT_FALSE(fs::exists(home.path() / "precious/dir/SKILL.md"));
  EXPECT_EQ(readText(home.path() / "precious/dir/keep.txt"), "also mine");
}

TEST_F(SkillsFixture, ExtractionReplacesAChangedScriptByRenameAndLeavesTheRestAlone) {
  SkillExtractor extractor([this] { return home.str(); });
  ASSERT_TRUE(extractor.extract());
  const fs::path root = at(".config/quillet/skills");
  const fs::path script = root / "setup_market_data.sh";
  const std::string original = readText(script);
  // The inode number tells a replaced file from one left in place: a rename brings in another
  // inode, while writing into the file keeps it. A failed stat gives 0.
  auto inode = [](const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  // Taken before the script is edited, so it holds the state left by the first extraction for
  // every regular file under the root.
  std::map<std::string, ino_t> before;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) before[entry.path().string()] = inode(entry.path());
  }
  home.write(".config/quillet/skills/setup_market_data.sh", "echo edited\n");
  // A reader that holds the edited file open (a running script) keeps its bytes.
  std::ifstream held(script);
  // Taken after the edit, because writing the edited text may itself have changed the inode, and
  // while the old file is held open, so its number cannot be reused for the new one.
  const ino_t edited = inode(script);

  ASSERT_TRUE(extractor.extract());
  EXPECT_EQ(readText(script), original);
  EXPECT_NE(inode(script), edited) << "a changed file is replaced by a rename, never written in place";
  // Read only now, after the replacement: the open stream still refers to the old inode, which
  // lives on without a name. The extra parentheses keep the line from being parsed as a function
  // declaration.
  std::string heldText((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
  EXPECT_EQ(heldText, "echo edited\n");
  // Every file already in its place is left untouched: nothing rewritten at each start.
  for (const auto& [path, node] : before) {
    // The edited script is the one file that had to change its inode.
    if (path == script.string()) continue;
    EXPECT_EQ(inode(path), node) << path;
  }
}

TEST(SkillExtractorRules, DevelopmentFilesAreSkipped) {
  // The samples match by folder name below another folder, by file name ending and by whole file
  // name.
  for (const char* p : {"pdf/testdata/a.pdf", "x/__pycache__/m.pyc", "pdf/main_test.go", "pdf/Makefile",
                        "download.sh", "pdf/setup_test_pdfs.py"}) {
    EXPECT_TRUE(SkillExtractor::skipped(p)) << p;
  }
  // Near misses that must be extracted: the set-up scripts are what the catalogue's install
  // commands run, and pdfkit is a built program.
  for (const char* p : {"pdf/SKILL.md", "setup_pdf_tools.sh", "pdf/pdfkit"}) EXPECT_FALSE(SkillExtractor::skipped(p)) << p;
}

TEST(SkillExtractorRules, UnknownHomeFails) {
  // An empty string is how the lookup says that the home folder is unknown. Extraction must then
  // fail, and the folder below is empty too, not a path relative to the working directory.
  SkillExtractor extractor([] { return std::string(); });
  EXPECT_TRUE(extractor.extract().error().message.starts_with("cannot find home dir: "));
  EXPECT_EQ(extractor.skillsDir(), "");
}

// ---- registration -----------------------------------------------------------------------------

TEST_F(SkillsFixture, EveryCatalogueSkillLandsInEveryRootUnderEveryName) {
  // One entry for each installable skill, looked up with at(), which throws for an id not listed.
  // A new installable skill needs a line here and a new folder count below.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"google", {"google"}},
      {"market-data", {"market", "market-data"}},
      {"pdf-tools", {"pdf-tools", "pdf"}},
      {"web-reader", {"webreader", "web-reader"}},
  };
  for (const auto& row : bundledSkillRecords()) {
    if (row.skill.comingSoon) {
      // A coming-soon skill is known but refused, with a message different from the one for an
      // unknown id.
      EXPECT_EQ(registrar().registerBundledSkill(row.skill.id).error().message,
                "skill " + row.skill.id + " is not installable");
      continue;
    }
    ASSERT_TRUE(registrar().registerBundledSkill(row.skill.id)) << row.skill.id;
    const std::string doc = *readEmbeddedSkillDoc(deps(), row.skillDocPath);
    for (const char* root : kRoots) {
      for (const auto& name : expected.at(row.skill.id)) {
        const fs::path dir = at(std::string(root) + "/" + name);
        EXPECT_EQ(readText(dir / "SKILL.md"), doc) << dir;
        EXPECT_EQ(modeOf(dir / "SKILL.md"), 0644u);
        EXPECT_EQ(readText(dir / "AGENTS.md"), assets::findFile(assets::bundled(), "AGENTS.md")->bytes);
        EXPECT_TRUE(fs::exists(dir / "CLAUDE.md"));
      }
    }
    EXPECT_EQ(readText(at(".claude/commands/" + row.skill.commandFile)), renderClaudeCommand(doc));
  }
  // Nothing beyond the expected folders.
  size_t folders = 0;
  for (const char* root : kRoots) folders += std::distance(fs::directory_iterator(at(root)), fs::directory_iterator());
  // The names above add up to 1 + 2 + 2 + 2 = 7, and each is written once in each of the three
  // roots, giving 21 folders.
  EXPECT_EQ(folders, 7u * 3u);
  EXPECT_EQ(registrar().registerBundledSkill("nope").error().message, "unknown skill: nope");
  // Every command counts as installed and no folder was there before, so nothing is skipped and no
  // line is logged.
  EXPECT_TRUE(logged.empty());
}

TEST_F(SkillsFixture, InstallSkillMDWithoutFrontMatterUsesOnlyTheId) {
  // Without front matter and without a catalogue entry the id is the only source of a name, and no
  // command file is known, so the commands folder is not even created.
  ASSERT_TRUE(registrar().installSkillMD("notes", "# Notes\n"));
  for (const char* root : kRoots) EXPECT_EQ(readText(at(std::string(root) + "/notes/SKILL.md")), "# Notes\n");
  EXPECT_FALSE(fs::exists(at(".claude/commands")));
}

TEST_F(SkillsFixture, HostileNamesFailAndTouchNothing) {
  // Seen from .claude/skills, the name ../../Documents leads exactly here, and .system leads to
  // the folder written next. A name used unchecked would hit one of the two.
  home.write("Documents/report.txt", "mine");
  home.write(".claude/skills/.system/SKILL.md", "theirs");
  const auto before = snapshotTree(home.path());
  for (const char* bad : {"", ".", "..", "../../Documents", "a/b", ".system"}) {
    // The document carries a usable name, so the refusal must come from the id itself. A bad id is
    // not rescued by falling back to the front matter.
    EXPECT_EQ(registrar().installSkillMD(bad, "---\nname: ok\n---\n").error().message,
              std::string("invalid skill name: ") + bad);
    EXPECT_EQ(remover().uninstallSkillMD(bad).error().message, std::string("invalid skill name: ") + bad);
    // This call looks the id up in the catalogue, so a bad name fails as an unknown skill and not
    // as an invalid one.
    EXPECT_EQ(remover().uninstallSkill(bad).error().message, std::string("unknown skill: ") + bad);
  }
  EXPECT_EQ(snapshotTree(home.path()), before);
}

TEST_F(SkillsFixture, TheUsersOwnFilesSurviveRegisterRepairAndDelete) {
  // A skill folder of the user's own under one of our names, a command file of theirs under
  // another skill's command name, and a linked skill folder pointing at their project.
  home.write(".claude/skills/pdf/SKILL.md", "---\nname: my-pdf\n---\nmine\n");
  home.write(".claude/skills/pdf/helper.py", "print(1)\n");
  home.write(".claude/commands/google.md", "# My google shortcut\n");
  home.write("projects/market/SKILL.md", "---\nname: market\n---\nmy market notes\n");
  fs::create_directories(at(".codex/skills"));
  fs::create_directory_symlink(at("projects/market"), at(".codex/skills/market"));
  // A folder with only our three file names but another document's name is not ours either.
  home.write(".agents/skills/webreader/SKILL.md", "---\nname: something-else\n---\n");
  // Captures only the user's own paths, because registration rightly adds other files beside them.
  // Comparing the whole home folder would fail for that reason alone.
  const auto theirs = [&] {
    quillet::testing::Snapshot s;
    for (const char* rel : {".claude/skills/pdf", ".claude/commands/google.md", "projects", ".agents/skills/webreader"}) {
      const fs::path p = at(rel);
      if (fs::is_directory(p)) {
        for (const auto& [k, v] : snapshotTree(p)) s[std::string(rel) + "/" + k] = v;
      }
      s[rel] = fs::is_directory(p) ? "dir" : readText(p);
    }
    // Records where the link points. If the link had been replaced by a real folder, read_symlink
    // would throw and fail the test.
    s["link"] = fs::read_symlink(at(".codex/skills/market")).string();
    return s;
  };
  const auto before = theirs();

  // With these tools present, registration is not turned down for a missing command, so it really
  // meets each of the user's files.
  onPath = {"gog", "openbb", "pdfkit", "playwright"};
  for (const char* id : {"google", "market-data", "pdf-tools", "web-reader"}) {
    ASSERT_TRUE(registrar().registerBundledSkill(id)) << id;
  }
  EXPECT_EQ(theirs(), before);
  registrar().repairBundledSkillRegistrations();
  EXPECT_EQ(theirs(), before);
  // Our own folders beside theirs were written.
  EXPECT_TRUE(fs::exists(at(".claude/skills/pdf-tools/SKILL.md")));
  // Skipping is decided folder by folder: the user's link for market under .codex does not keep
  // the same name from being written under .claude.
  EXPECT_TRUE(fs::exists(at(".claude/skills/market/SKILL.md")));
  // The file exists, but its text is the user's, so it does not count as installed. Ownership is
  // judged by content and not by file name.
  EXPECT_FALSE(registrar().commandFileInstalled("google.md"));
  EXPECT_TRUE(registrar().commandFileInstalled("pdf.md"));
  // Each skipped path was said once per operation on standard error.
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "skills: skipped " + at(".claude/commands/google.md").string() + ": not created by quillet"),
            logged.end());

  for (const char* id : {"google", "market-data", "pdf-tools", "web-reader"}) {
    ASSERT_TRUE(remover().uninstallSkill(id)) << id;
  }
  EXPECT_EQ(theirs(), before);
  EXPECT_FALSE(fs::exists(at(".claude/skills/pdf-tools")));
  EXPECT_FALSE(fs::exists(at(".agents/skills/market")));
  EXPECT_FALSE(fs::exists(at(".claude/commands/pdf.md")));
}

TEST_F(SkillsFixture, RemovalKeepsAFileTheUserAddedToOurFolder) {
  ASSERT_TRUE(registrar().registerBundledSkill("pdf-tools"));
  // Only this one of the skill's folders gets an extra file, so the checks below see both
  // outcomes: a folder that must stay for the user's sake and one that goes completely.
  home.write(".codex/skills/pdf/my-notes.md", "notes");
  ASSERT_TRUE(remover().uninstallSkill("pdf-tools"));
  EXPECT_EQ(readText(at(".codex/skills/pdf/my-notes.md")), "notes");
  EXPECT_FALSE(fs::exists(at(".codex/skills/pdf/SKILL.md")));
  EXPECT_FALSE(fs::exists(at(".claude/skills/pdf")));
}

TEST_F(SkillsFixture, ARegistrationAskedForAfterTheSkillWasRemovedWritesNothing) {
  // The page asks on what it saw a moment before: the tool and our command file were there.
  ASSERT_TRUE(registrar().registerBundledSkill("pdf-tools"));
  ASSERT_TRUE(remover().uninstallSkill("pdf-tools"));
  onPath.clear();  // the removal took the tool away
  // Still a success: a skill whose tool is gone leaves nothing to do, and the caller learns of it
  // only through the log line checked below.
  ASSERT_TRUE(registrar().registerBundledSkill("pdf-tools"));
  for (const char* root : kRoots) {
    EXPECT_FALSE(fs::exists(at(std::string(root) + "/pdf-tools"))) << root;
    EXPECT_FALSE(fs::exists(at(std::string(root) + "/pdf"))) << root;
  }
  EXPECT_FALSE(fs::exists(at(".claude/commands/pdf.md")));
  // The whole list is compared, so this also shows that the earlier registration and removal
  // logged nothing.
  EXPECT_EQ(logged, std::vector<std::string>{"skills: pdf-tools is not installed; nothing registered"});
}

TEST_F(SkillsFixture, RegistrationAndRemovalAtOnceLeaveTheSkillWholeOrGone) {
  // Many rounds of the page's repair racing a removal: afterwards every folder is either whole
  // (SKILL.md and the marker) or absent, never half of one.
  for (int round = 0; round < 20; ++round) {
    // Restores whole folders at the start of each round, whichever side won the last one.
    ASSERT_TRUE(registrar().registerBundledSkill("pdf-tools"));
    // The results of both calls are ignored because either order is allowed. Only the state on
    // disk after both have ended is checked.
    std::thread repair([&] { (void)registrar().registerBundledSkill("pdf-tools"); });
    (void)remover().uninstallSkill("pdf-tools");
    repair.join();
    for (const char* root : kRoots) {
      const fs::path dir = at(std::string(root) + "/pdf-tools");
      if (fs::exists(dir)) {
        EXPECT_TRUE(fs::exists(dir / "SKILL.md")) << dir;
        EXPECT_TRUE(fs::exists(dir / ".quillet-skill")) << dir;
      }
    }
  }
}

TEST_F(SkillsFixture, RepairRegistersOnlyInstalledSkills) {
  // Only market-data has its command here. The pdf skill counts as installed through its command
  // file instead, and the other two have neither, so repair must leave them out.
  onPath = {"openbb"};
  // The set-up script's shorter command file counts as ours and is replaced by the full form.
  home.write(".claude/commands/pdf.md", "## User Request\n\n- $ARGUMENTS\n\n## Help Mode\n\nshort\n");
  registrar().repairBundledSkillRegistrations();
  EXPECT_TRUE(fs::exists(at(".codex/skills/market/SKILL.md")));
  EXPECT_TRUE(fs::exists(at(".agents/skills/pdf-tools/SKILL.md")));
  EXPECT_EQ(readText(at(".claude/commands/pdf.md")),
            renderClaudeCommand(*readEmbeddedSkillDoc(deps(), "skills/pdf/SKILL.md")));
  EXPECT_FALSE(fs::exists(at(".claude/skills/google")));
  EXPECT_FALSE(fs::exists(at(".claude/skills/webreader")));
}

// ---- removal of packages ------------------------------------------------------------------------

TEST_F(SkillsFixture, PackagesAreRemovedWithUvWhenPresentAndFailuresAreJoined) {
  const fs::path log = tools.path() / "calls.log";
  // This uv notes its call in the log, prints the message as its error and exits with 1, so the
  // package step fails after having been run.
  quillet::testing::writeRecordingTool(tools.path() / "uv", "uv", log, "boom: cannot uninstall", 1);
  // The interpreter of the managed environment must exist for the package step to be tried. Its
  // path is what uv receives after --python.
  quillet::testing::writeFakeTool(home.path() / "quillet/venv/bin/python3", "exit 0\n");
  ASSERT_TRUE(registrar().registerBundledSkill("market-data"));
  // A file of ours that cannot be removed: a folder now stands in its place.
  fs::remove(at(".agents/skills/market/AGENTS.md"));
  // A plain file removal cannot delete a folder, which gives a second failure, independent of the
  // first.
  home.write(".agents/skills/market/AGENTS.md/inside.txt", "x");

  auto result = remover().uninstallSkill("market-data");
  ASSERT_FALSE(result);
  const std::string& text = result.error().message;
  // Both failures appear in one message, in the order of the steps and joined by a semicolon, so
  // an early failure does not hide a later one.
  EXPECT_EQ(text, "uninstall market-data: pip uninstall failed: boom: cannot uninstall; remove " +
                      at(".agents/skills/market/AGENTS.md").string() + ": Is a directory");
  EXPECT_EQ(readText(log), "uv pip uninstall --python " + at("quillet/venv/bin/python3").string() +
                               " openbb openbb-cli openbb-yfinance\n");
  // The other steps still ran.
  EXPECT_FALSE(fs::exists(at(".claude/commands/market.md")));
  EXPECT_FALSE(fs::exists(at(".codex/skills/market-data")));
}

TEST_F(SkillsFixture, WithoutUvThePythonModulePipIsUsed) {
  const fs::path log = tools.path() / "calls.log";
  // Writes the word python and its arguments to the log, not its own path, so the expected line
  // does not depend on the temporary folder.
  quillet::testing::writeFakeTool(home.path() / "quillet/venv/bin/python3",
                                  "echo \"python $*\" >> '" + log.string() + "'\n");
  ASSERT_TRUE(remover().uninstallSkill("web-reader"));
  // The -y matters: pip would otherwise ask for confirmation. The skill was never registered here,
  // so the package step does not depend on its folders.
  EXPECT_EQ(readText(log), "python -m pip uninstall -y playwright playwright-stealth\n");
}

TEST_F(SkillsFixture, BrewFormulaIsRemovedOnlyWhenInstalled) {
  const fs::path log = tools.path() / "calls.log";
  // Absent brew: success, nothing run.
  EXPECT_TRUE(remover().uninstallSkill("google"));
  // The list call succeeds, which means the formula is installed. Any other call prints an error
  // and exits with 1, so the removal that follows fails.
  quillet::testing::writeFakeTool(tools.path() / "brew",
                                  "echo \"brew $*\" >> '" + log.string() + "'\n"
                                  "[ \"$1\" = list ] && exit 0\necho 'Error: in use' >&2; exit 1\n");
  auto result = remover().uninstallSkill("google");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "uninstall google: brew uninstall gogcli failed: Error: in use");
  // The list query must come first, as it decides whether there is anything to uninstall.
  EXPECT_EQ(readText(log), "brew list --formula gogcli\nbrew uninstall gogcli\n");
}

TEST_F(SkillsFixture, MissingToolsAndInterpreterAreNoFailure) {
  ASSERT_TRUE(registrar().registerBundledSkill("pdf-tools"));
  EXPECT_TRUE(remover().uninstallSkill("pdf-tools"));
  // This skill was never registered and has no interpreter or packages, so removing it must
  // succeed with nothing to do.
  EXPECT_TRUE(remover().uninstallSkill("market-data"));
  EXPECT_EQ(remover().uninstallSkill("google-maps").error().message, "skill google-maps is not installable");
  // A tool in the managed bin folder belongs to the skill and goes with it, even when the skill's
  // folders are already gone.
  home.write(".config/quillet/bin/pdfkit", "bin");
  EXPECT_TRUE(remover().uninstallSkill("pdf-tools"));
  EXPECT_FALSE(fs::exists(at(".config/quillet/bin/pdfkit")));
}

}  // namespace
}  // namespace quillet::skills
