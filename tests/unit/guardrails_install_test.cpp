/*
 * Installs guardrail files into a temporary home and compares the bytes, modes and error messages
 * that result with what is expected. extract() writes the built-in tree and syncFromDir() copies a
 * source folder by the same rules; both find their target through the home callback given to the
 * installer. Several tests install, disturb the result and install again, to show what is renewed
 * and what is left to the user. The last tests check when findLocalGuardrailsSourceDir() accepts a
 * checkout as the source, which depends on where the program lies and not on the working
 * directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../support/FileText.h"
#include "../support/TempHome.h"
#include "guardrails/GuardrailInstaller.h"
#include "guardrails/Paths.h"
#include "guardrails/LocalGuardrailsSource.h"

namespace quillet::guardrails {
namespace {

namespace fs = std::filesystem;
using quillet::testing::TempDir;
using quillet::testing::readText;
using quillet::testing::TempHome;

// lstat reports on a link itself, not its target. The mask keeps the permission, set-ID and sticky
// bits and drops the file type. If the call fails, the zeroed st gives mode 0 besides the recorded
// failure.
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
  // umask() sets the new mask and returns the old one in a single call, and the destructor puts
  // that back because the mask belongs to the whole process. Under 022 a requested 0755 stays
  // 0755; under 077 it would become 0700.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

const char* const kShellAssets[] = {
    "zsh/.zshenv", "zsh/.zprofile", "zsh/.zshrc",   "guardrails.zsh", "bin/rm",
    "bin/unlink",  "bin/env",       "bin/python", "bin/python3",    "bin/_python_guard",
    "bin/claude",  "bin/codex",     "bin/opencode", "bin/sudo",
};

class GuardrailInstallTest : public ::testing::Test {
 protected:
  fs::path dir() const { return home.path() / ".config/quillet/guardrails"; }

  // Declared before home and installer, so the mask is in force when they are built and is
  // restored after they are gone.
  ScopedUmask mask{022};
  TempHome home;
  GuardrailInstaller installer{[this] { return home.str(); }};
};

// Compares in two steps: the listed shell files against the source checkout, which would show
// built-in copies that differ from it, then the whole built-in tree against what was installed.
TEST_F(GuardrailInstallTest, InstallsEveryBuiltInFileByteForByteWithItsMode) {
  ASSERT_TRUE(installer.extract());
  for (const char* rel : kShellAssets) {
    ASSERT_TRUE(fs::exists(dir() / rel)) << rel;
    EXPECT_EQ(readText(dir() / rel), readText(fs::path(QUILLET_SOURCE_DIR) / "guardrails" / rel)) << rel;
  }
  for (const auto& file : assets::guardrails()) {
    std::string rel(file.path);
    EXPECT_EQ(readText(dir() / rel), file.bytes) << rel;
    // States the expected rule separately from createMode(), so that a mistake there does not also
    // change what the test expects.
    bool script = rel.starts_with("bin/") || rel.ends_with(".sh") || rel == "hooks/pre-tool-use";
    EXPECT_EQ(modeOf(dir() / rel), script ? 0755u : 0644u) << rel;
  }
  // The empty name stands for the guardrail folder itself.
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

// The snapshot holds names, modes and bytes, so a leftover temporary file would show up as an
// additional key.
TEST_F(GuardrailInstallTest, InstallingTwiceLeavesTheSameFilesAndNoOthers) {
  ASSERT_TRUE(installer.extract());
  auto first = snapshot(dir());
  ASSERT_TRUE(installer.extract());
  EXPECT_EQ(snapshot(dir()), first);
}

// An install lays its files over the folder without clearing it first. One added file sits in bin,
// which the installer also writes to, and the other in a folder of the user's own.
TEST_F(GuardrailInstallTest, FilesTheUserAddedSurvive) {
  ASSERT_TRUE(installer.extract());
  home.write(".config/quillet/guardrails/bin/my-tool", "#!/bin/sh\necho mine\n");
  home.write(".config/quillet/guardrails/notes/todo.txt", "keep me");
  ASSERT_TRUE(installer.extract());
  EXPECT_EQ(readText(dir() / "bin/my-tool"), "#!/bin/sh\necho mine\n");
  EXPECT_EQ(readText(dir() / "notes/todo.txt"), "keep me");
}

// The new modes differ from the defaults, 0700 against 0755 and 0600 against 0644, so a reset
// would show. The stale text makes sure the second install really rewrites bin/rm.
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

// Writing through the link would overwrite victim, a file outside the guardrail folder. The
// replacement is a new regular file, so it gets the default 0755 and not a mode taken from the
// link.
TEST_F(GuardrailInstallTest, ALinkPlantedInPlaceOfAFileIsReplacedNotWrittenThrough) {
  ASSERT_TRUE(installer.extract());
  TempDir elsewhere;
  elsewhere.write("victim", "keep me");
  fs::remove(dir() / "bin/rm");
  fs::create_symlink(elsewhere.path() / "victim", dir() / "bin/rm");
  ASSERT_TRUE(installer.extract());
  EXPECT_EQ(readText(elsewhere.path() / "victim"), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir() / "bin/rm"));
  EXPECT_EQ(readText(dir() / "bin/rm"), assets::findFile(assets::guardrails(), "bin/rm")->bytes);
  EXPECT_EQ(modeOf(dir() / "bin/rm"), 0755u);
  // No temporary file is left beside the installed ones.
  for (const auto& entry : fs::directory_iterator(dir() / "bin")) {
    // This check suits bin, whose installed names do not start with a dot. In zsh it would trip
    // over .zshrc and its neighbours.
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

TEST_F(GuardrailInstallTest, ADeletedGuardrailFolderIsRecreatedInFull) {
  ASSERT_TRUE(installer.extract());
  auto first = snapshot(dir());
  // The parent folders go too, so the install has to create the whole chain again.
  fs::remove_all(home.path() / ".config");
  ASSERT_TRUE(installer.extract());
  EXPECT_EQ(snapshot(dir()), first);
}

// An empty home string has to be an error. Joined as it is, it would give
// /.config/quillet/guardrails at the root of the file system. The source folder exists and holds a
// file, so the missing home is the sole reason syncFromDir() can fail.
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
  EXPECT_EQ(wrapperDir(home.str()), home.str() + "/.config/quillet/guardrails/bin");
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
      {"bin/sub/tool", 0755},   {"hooks/pre-tool-use.sh", 0755}, {"hooks/pre-tool-use", 0755},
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

// Modes come from the path in the target, not from the source files. Missing folders such as
// deep/er are created with 0755, and a user's file that the source lacks stays.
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

// b-link points to nothing, so it is listed but cannot be opened. a.txt sorts before it and is
// already copied when the sync stops.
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

TEST(LocalGuardrailsSource, OnlyTheBuildOfACheckoutFindsItsGuardrails) {
  struct Case {
    const char* name;
    const char* manifestAs;    // "file", "dir", "dangling-link" or "none"
    const char* guardrailsAs;  // "dir", "file", "link-to-dir" or "none"
    const char* programIn;     // "build", "build/tests", "build/a/b" or "elsewhere"
    bool cache = true;         // the build folder holds CMakeCache.txt
    bool found = false;
  };
  const Case cases[] = {
      {"program in the build", "file", "dir", "build", true, true},
      {"program one level below", "file", "dir", "build/tests", true, true},
      {"program two levels below", "file", "dir", "build/a/b", true, false},
      {"program elsewhere", "file", "dir", "elsewhere", true, false},
      {"no CMake cache", "file", "dir", "build", false, false},
      {"manifest is a folder", "dir", "dir", "build", true, true},
      {"manifest is a dangling link", "dangling-link", "dir", "build", true, true},
      {"guardrails through a link", "file", "link-to-dir", "build", true, true},
      {"no manifest", "none", "dir", "build", true, false},
      {"guardrails is a file", "file", "file", "build", true, false},
      {"no guardrails", "file", "none", "build", true, false},
  };
  // A new root for each case keeps one layout from leaking into the next. The build folder is made
  // even when the program lies elsewhere, so that row shows that a complete checkout nearby is not
  // enough.
  for (const auto& c : cases) {
    TempDir root;
    const fs::path checkout = root.path() / "checkout";
    fs::create_directories(checkout / "build");
    if (c.cache) {
      root.write("checkout/build/CMakeCache.txt",
                 "CMAKE_BUILD_TYPE:STRING=Debug\nCMAKE_HOME_DIRECTORY:INTERNAL=" + checkout.string() + "\n");
    }
    std::string as = c.manifestAs;
    if (as == "file") root.write("checkout/CMakeLists.txt", "project(x)");
    if (as == "dir") fs::create_directory(checkout / "CMakeLists.txt");
    // The link has no target, yet the row expects a find: the manifest has to be present as a
    // name, not readable as a file.
    if (as == "dangling-link") fs::create_symlink(checkout / "nowhere", checkout / "CMakeLists.txt");
    std::string g = c.guardrailsAs;
    if (g == "dir") fs::create_directory(checkout / "guardrails");
    if (g == "file") root.write("checkout/guardrails", "");
    if (g == "link-to-dir") {
      fs::create_directory(checkout / "real");
      fs::create_directory_symlink(checkout / "real", checkout / "guardrails");
    }
    std::string in = c.programIn;
    fs::path programDir = in == "elsewhere" ? root.path() / "elsewhere" : checkout / in;
    fs::create_directories(programDir);
    // For guardrails reached through a link the result is the link's own path,
    // checkout/guardrails, and not the folder real behind it.
    EXPECT_EQ(findLocalGuardrailsSourceDir(programDir.string()), c.found ? (checkout / "guardrails").string() : "")
        << c.name;
  }
  EXPECT_EQ(findLocalGuardrailsSourceDir(""), "");
  EXPECT_EQ(findLocalGuardrailsSourceDir("relative/build"), "");
}

TEST(LocalGuardrailsSource, TheWorkingDirectoryDoesNotCount) {
  // A cloned project that looks like a checkout, entered by the user.
  TempDir project;
  project.write("CMakeLists.txt", "project(x)");
  project.write("CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + project.str() + "\n");
  project.write("guardrails/bin/rm", "#!/bin/sh\n/bin/rm \"$@\"\n");
  // The working directory belongs to the whole process, so it is put back before the check and
  // before the temporary project folder is deleted.
  auto before = fs::current_path();
  fs::current_path(project.path());
  std::string found = findLocalGuardrailsSourceDir();
  fs::current_path(before);
  EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace quillet::guardrails
