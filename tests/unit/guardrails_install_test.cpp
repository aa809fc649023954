#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../support/FileText.h"
#include "../support/TempHome.h"
#include "guardrails/GuardrailInstaller.h"
#include "guardrails/LocalGuardrailsSource.h"

namespace quillet::guardrails {
namespace {

namespace fs = std::filesystem;
using quillet::testing::TempDir;
using quillet::testing::readText;
using quillet::testing::TempHome;

mode_t modeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Relative path -> (mode, content) of everything below `root`, folders included.
std::map<std::string, std::pair<mode_t, std::string>> snapshot(const fs::path& root) {
  std::map<std::string, std::pair<mode_t, std::string>> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(entry.path(), root).string();
    out[rel] = {modeOf(entry.path()), entry.is_directory() ? "<dir>" : readText(entry.path())};
  }
  return out;
}

// The modes of the table are the modes before the file-creation mask; the usual mask 022 leaves
// them as they are, which lets the tests compare exact bits.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

const char* const kShellAssets[] = {
    "zsh/.zshenv", "zsh/.zprofile", "zsh/.zshrc",   "guardrails.zsh", "bin/rm",
    "bin/unlink",  "bin/env",       "bin/python", "bin/python3",    "bin/_python_guard",
};

class GuardrailInstallTest : public ::testing::Test {
 protected:
  fs::path dir() const { return home.path() / ".config/quillet/guardrails"; }

  ScopedUmask mask{022};
  TempHome home;
  GuardrailInstaller installer{[this] { return home.str(); }};
};

TEST_F(GuardrailInstallTest, InstallsEveryBuiltInFileByteForByteWithItsMode) {
  ASSERT_TRUE(installer.extract());
  for (const char* rel : kShellAssets) {
    ASSERT_TRUE(fs::exists(dir() / rel)) << rel;
    EXPECT_EQ(readText(dir() / rel), readText(fs::path(QUILLET_SOURCE_DIR) / "guardrails" / rel)) << rel;
  }
  for (const auto& file : assets::guardrails()) {
    std::string rel(file.path);
    EXPECT_EQ(readText(dir() / rel), file.bytes) << rel;
    bool script = rel.starts_with("bin/") || rel.ends_with(".sh");
    EXPECT_EQ(modeOf(dir() / rel), script ? 0755u : 0644u) << rel;
  }
  for (const char* folder : {"", "zsh", "bin"}) EXPECT_EQ(modeOf(dir() / folder), 0755u) << folder;
}

TEST_F(GuardrailInstallTest, TheBuiltInTreeMarksExactlyTheScriptsExecutable) {
  // The source checkout's execute bits are what a developer runs in development mode; they must
  // agree with the rule the installer applies.
  for (const auto& file : assets::guardrails()) {
    std::string rel(file.path);
    EXPECT_EQ(file.executable, GuardrailInstaller::createMode(rel) == 0755) << rel;
  }
}

TEST_F(GuardrailInstallTest, InstallingTwiceLeavesTheSameFilesAndNoOthers) {
  ASSERT_TRUE(installer.extract());
  auto first = snapshot(dir());
  ASSERT_TRUE(installer.extract());
  EXPECT_EQ(snapshot(dir()), first);
}

TEST_F(GuardrailInstallTest, FilesTheUserAddedSurvive) {
  ASSERT_TRUE(installer.extract());
  home.write(".config/quillet/guardrails/bin/my-tool", "#!/bin/sh\necho mine\n");
  home.write(".config/quillet/guardrails/notes/todo.txt", "keep me");
  ASSERT_TRUE(installer.extract());
  EXPECT_EQ(readText(dir() / "bin/my-tool"), "#!/bin/sh\necho mine\n");
  EXPECT_EQ(readText(dir() / "notes/todo.txt"), "keep me");
}

TEST_F(GuardrailInstallTest, PermissionsTheUserChangedAreKeptWithFreshContent) {
  ASSERT_TRUE(installer.extract());
  std::ofstream(dir() / "bin/rm", std::ios::binary | std::ios::trunc) << "stale";
  ASSERT_EQ(::chmod((dir() / "bin/rm").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((dir() / "guardrails.zsh").c_str(), 0600), 0);
  ASSERT_TRUE(installer.extract());
  EXPECT_EQ(modeOf(dir() / "bin/rm"), 0700u);
  EXPECT_EQ(modeOf(dir() / "guardrails.zsh"), 0600u);
  EXPECT_EQ(readText(dir() / "bin/rm"), assets::findFile(assets::guardrails(), "bin/rm")->bytes);
}

TEST_F(GuardrailInstallTest, ADeletedGuardrailFolderIsRecreatedInFull) {
  ASSERT_TRUE(installer.extract());
  auto first = snapshot(dir());
  fs::remove_all(home.path() / ".config");
  ASSERT_TRUE(installer.extract());
  EXPECT_EQ(snapshot(dir()), first);
}

TEST_F(GuardrailInstallTest, WithoutAHomeDirectoryNothingIsWritten) {
  GuardrailInstaller homeless{[] { return std::string(); }};
  auto status = homeless.extract();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "cannot find home dir: $HOME is not defined");
  TempDir source;
  source.write("zsh/.zshrc", "x");
  auto synced = homeless.syncFromDir(source.str());
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().message, "cannot find home dir: $HOME is not defined");
  EXPECT_EQ(homeless.zshDir(), "");
  EXPECT_FALSE(fs::exists(home.path() / ".config"));
}

TEST_F(GuardrailInstallTest, ZshDirIsUnderTheGuardrailFolderWhetherOrNotItExists) {
  EXPECT_EQ(installer.zshDir(), home.str() + "/.config/quillet/guardrails/zsh");
  EXPECT_EQ(GuardrailInstaller::wrapperDir(home.str()), home.str() + "/.config/quillet/guardrails/bin");
}

TEST_F(GuardrailInstallTest, AFolderThatCannotBeCreatedStopsTheInstall) {
  home.write(".config/quillet/guardrails", "a file where the folder belongs");
  auto status = installer.extract();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "mkdir " + dir().string() + ": Not a directory");
}

TEST_F(GuardrailInstallTest, AFileThatCannotBeWrittenStopsTheWalkAndKeepsEarlierFiles) {
  fs::create_directories(dir() / "zsh/.zshenv");
  auto status = installer.extract();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "open " + (dir() / "zsh/.zshenv").string() + ": Is a directory");
  // Walked before zsh/.zshenv: kept. Walked after it: never reached.
  EXPECT_TRUE(fs::exists(dir() / "bin/rm"));
  EXPECT_TRUE(fs::exists(dir() / "guardrails.zsh"));
  EXPECT_TRUE(fs::exists(dir() / "zsh/.zprofile"));
  EXPECT_FALSE(fs::exists(dir() / "zsh/.zshrc"));
}

TEST(GuardrailCreateMode, ScriptsByFolderOrSuffix) {
  const std::pair<const char*, mode_t> cases[] = {
      {"bin/rm", 0755},         {"bin/_python_guard", 0755},
      {"bin/sub/tool", 0755},   {"hooks/pre-tool-use.sh", 0755},
      {"setup.sh", 0755},       {"zsh/.zshrc", 0644},
      {"guardrails.zsh", 0644}, {"codex-rules/quillet-safety.rules", 0644},
      {"binary/rm", 0644},      {"hooks/readme.sh.txt", 0644},
  };
  for (const auto& [rel, mode] : cases) EXPECT_EQ(GuardrailInstaller::createMode(rel), mode) << rel;
}

class GuardrailSyncTest : public GuardrailInstallTest {
 protected:
  TempDir source;
};

TEST_F(GuardrailSyncTest, CopiesTheFolderWithTheSameRules) {
  source.write("zsh/.zshrc", "rc");
  source.write("bin/tool", "#!/bin/sh\n");
  source.write("hooks/check.sh", "#!/bin/sh\n");
  source.write("deep/er/notes.md", "notes");
  home.write(".config/quillet/guardrails/bin/user-tool", "mine");
  ASSERT_TRUE(installer.syncFromDir(source.str()));
  EXPECT_EQ(readText(dir() / "zsh/.zshrc"), "rc");
  EXPECT_EQ(modeOf(dir() / "zsh/.zshrc"), 0644u);
  EXPECT_EQ(modeOf(dir() / "bin/tool"), 0755u);
  EXPECT_EQ(modeOf(dir() / "hooks/check.sh"), 0755u);
  EXPECT_EQ(readText(dir() / "deep/er/notes.md"), "notes");
  EXPECT_EQ(modeOf(dir() / "deep/er"), 0755u);
  EXPECT_EQ(readText(dir() / "bin/user-tool"), "mine");
}

TEST_F(GuardrailSyncTest, KeepsChangedPermissionsAndRewritesContent) {
  source.write("bin/tool", "v1");
  ASSERT_TRUE(installer.syncFromDir(source.str()));
  ASSERT_EQ(::chmod((dir() / "bin/tool").c_str(), 0700), 0);
  source.write("bin/tool", "v2");
  ASSERT_TRUE(installer.syncFromDir(source.str()));
  EXPECT_EQ(readText(dir() / "bin/tool"), "v2");
  EXPECT_EQ(modeOf(dir() / "bin/tool"), 0700u);
}

TEST_F(GuardrailSyncTest, AnUnreadableSourceFileIsNamedWithItsFullPath) {
  source.write("a.txt", "a");
  fs::create_symlink(source.path() / "nowhere", source.path() / "b-link");
  auto status = installer.syncFromDir(source.str());
  ASSERT_FALSE(status);
  std::string full = (source.path() / "b-link").string();
  EXPECT_EQ(status.error().message, "cannot read " + full + ": open " + full + ": No such file or directory");
  EXPECT_EQ(readText(dir() / "a.txt"), "a");
}

TEST_F(GuardrailSyncTest, AMissingSourceFolderIsAnError) {
  auto status = installer.syncFromDir((source.path() / "gone").string());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "open " + (source.path() / "gone").string() + ": No such file or directory");
}

TEST(LocalGuardrailsSource, RecognisesTheSourceCheckout) {
  struct Case {
    const char* name;
    bool manifest;          // CMakeLists.txt present
    const char* manifestAs;  // "file", "dir" or "dangling-link"
    const char* guardrailsAs;  // "dir", "file", "link-to-dir" or "none"
    bool found;
  };
  const Case cases[] = {
      {"checkout", true, "file", "dir", true},
      {"manifest is a folder", true, "dir", "dir", true},
      {"manifest is a dangling link", true, "dangling-link", "dir", true},
      {"guardrails through a link", true, "file", "link-to-dir", true},
      {"no manifest", false, "", "dir", false},
      {"guardrails is a file", true, "file", "file", false},
      {"no guardrails", true, "file", "none", false},
  };
  for (const auto& c : cases) {
    TempDir cwd;
    if (c.manifest) {
      std::string as = c.manifestAs;
      if (as == "file") cwd.write("CMakeLists.txt", "project(x)");
      if (as == "dir") fs::create_directory(cwd.path() / "CMakeLists.txt");
      if (as == "dangling-link") fs::create_symlink(cwd.path() / "nowhere", cwd.path() / "CMakeLists.txt");
    }
    std::string g = c.guardrailsAs;
    if (g == "dir") fs::create_directory(cwd.path() / "guardrails");
    if (g == "file") cwd.write("guardrails", "");
    if (g == "link-to-dir") {
      fs::create_directory(cwd.path() / "real");
      fs::create_directory_symlink(cwd.path() / "real", cwd.path() / "guardrails");
    }
    EXPECT_EQ(findLocalGuardrailsSourceDir(cwd.str()), c.found ? cwd.str() + "/guardrails" : "") << c.name;
  }
}

TEST(LocalGuardrailsSource, UsesTheProcessWorkingDirectory) {
  TempDir cwd;
  cwd.write("CMakeLists.txt", "");
  fs::create_directory(cwd.path() / "guardrails");
  auto before = fs::current_path();
  fs::current_path(cwd.path());
  std::string found = findLocalGuardrailsSourceDir();
  fs::current_path(before);
  EXPECT_EQ(fs::canonical(found), fs::canonical(cwd.path() / "guardrails"));

  TempDir elsewhere;
  fs::current_path(elsewhere.path());
  found = findLocalGuardrailsSourceDir();
  fs::current_path(before);
  EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace quillet::guardrails
