/*
 * Runs tables of paths, wildcard patterns and code snippets through the rulebook and checks which
 * are protected and which count as deleting. Paths and patterns carry two expectations, since
 * kHook and kCodex select lists of different reach; in these tables whatever Codex protects, the
 * hook protects too. Plain paths also go through codexIsSystemPath, which has to agree with the
 * rulebook's Codex answer. The last test ties the embedded guardrail files to the same rules, so a
 * changed rule needs the embedded script to change with it.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/EmbeddedTree.h"
#include "codex/CommandPolicy.h"
#include "rulebook/Rulebook.h"
#include "rulebook/ShellRules.h"

namespace {

using namespace quillet::rulebook;

TEST(Rulebook, HookProtectsTheWholeSystemTreeAndCodexOnlyWhatTheSystemRunsFrom) {
  struct Case {
    const char* path;
    bool hook;
    bool codex;
  };
  // A name must match as a whole component, so /etcetera is not /etc, and /tmp/etc fails because
  // matching starts at the root.
  const Case cases[] = {
      {"/etc", true, true},           {"/etc/hosts", true, true},       {"/private/etc/x", true, true},
      {"/System/Library", true, true}, {"/Library/Fonts/x", true, true}, {"/bin/ls", true, true},
      {"/sbin/init", true, true},     {"/boot/vmlinuz", true, true},    {"/lib/x", true, true},
      {"/lib64/ld.so", true, true},   {"/libx32", true, true},          {"/usr/bin/rm", true, true},
      {"/usr/lib/x", true, true},     {"/usr/share/doc", true, true},
      // The Codex list stops here on purpose; the hook keeps going.
      {"/usr/include/stdio.h", true, false}, {"/usr/src/linux", true, false}, {"/usr", true, false},
      {"/libfoo/x", true, false},
      // Never protected.
      {"/usr/local/bin/tool", false, false}, {"/usr/local", false, false}, {"/home/u/Library/x", false, false},
      {"/tmp/etc", false, false},            {"/etcetera", false, false},  {"/", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isProtected(c.path, kHook), c.hook) << c.path;
    EXPECT_EQ(isProtected(c.path, kCodex), c.codex) << c.path;
    EXPECT_EQ(quillet::codex::codexIsSystemPath(c.path), c.codex) << c.path;
  }
}

TEST(Rulebook, APatternIsProtectedWhenItCanNameAProtectedLocationOrWhatHoldsOne) {
  struct Case {
    const char* pattern;
    bool hook;
    bool codex;
  };
  const Case cases[] = {
      {"/e*c/x", true, true},      {"/*", true, true},           {"/", true, true},
      {"/u*", true, true},         {"/usr/*", true, true},       {"/l*/x", true, true},
      {"/usr/inc*/x", true, false}, {"/usr/local/*", false, false}, {"/home/*", false, false},
      {"/tmp/*", false, false},    {"/private", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deletionPatternIsProtected(c.pattern, kHook), c.hook) << c.pattern;
    EXPECT_EQ(deletionPatternIsProtected(c.pattern, kCodex), c.codex) << c.pattern;
  }
}

TEST(Rulebook, RecognisesDeletionCallsInEveryInterpreter) {
  struct Case {
    Language language;
    const char* code;
    bool deletes;
  };
  // Importing a deleting function is enough: "from os import removedirs" counts without a call.
  // Each language also has a harmless row, so a check that always answers true would fail.
  const Case cases[] = {
      {Language::Python, "import os; os.remove('a')", true},
      {Language::Python, "import shutil\nshutil.rmtree('d')", true},
      {Language::Python, "from pathlib import Path; Path('a').unlink()", true},
      {Language::Python, "import posix; posix.unlink('a')", true},
      {Language::Python, "from os import removedirs", true},
      {Language::Python, "print(open('a').read())", false},
      {Language::Node, "require('fs').rmSync('x', {recursive: true})", true},
      {Language::Node, "const { unlink } = require('node:fs/promises'); await unlink('x')", true},
      {Language::Node, "import { rm } from 'fs/promises'; rm('x')", true},
      {Language::Node, "fs['rmdirSync']('d')", true},
      {Language::Node, "Deno.remove('x')", true},
      {Language::Node, "console.log(fs.readFileSync('x'))", false},
      {Language::Perl, "unlink 'a'", true},
      {Language::Perl, "use File::Path qw(remove_tree); remove_tree('d')", true},
      {Language::Perl, "print 'hello'", false},
      {Language::Ruby, "require 'fileutils'; FileUtils.rm_rf('d')", true},
      {Language::Ruby, "File.delete('a')", true},
      {Language::Ruby, "puts File.read('a')", false},
  };
  for (const auto& c : cases) EXPECT_EQ(codeDeletes(c.language, c.code), c.deletes) << c.code;
  // A version suffix is ignored and bun is treated as Node, but "pythonic" shows that a mere
  // prefix is not enough.
  EXPECT_EQ(findInterpreter("python3.11")->language, Language::Python);
  EXPECT_EQ(findInterpreter("nodejs")->language, Language::Node);
  EXPECT_EQ(findInterpreter("bun")->language, Language::Node);
  EXPECT_EQ(findInterpreter("perl5.36")->language, Language::Perl);
  EXPECT_EQ(findInterpreter("pythonic"), nullptr);
}

TEST(Rulebook, TheInstalledShellFileIsTheRulebookWrittenOut) {
  const auto* file = quillet::assets::findFile(quillet::assets::guardrails(), "system_paths.sh");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(file->bytes), systemPathsScript());
  const auto* hook = quillet::assets::findFile(quillet::assets::guardrails(), "hooks/pre-tool-use");
  ASSERT_NE(hook, nullptr);
  EXPECT_TRUE(hook->executable);
  // The literal is split because a hex escape takes every hex digit after it, and the E of ELF
  // would be swallowed. These four bytes open a Linux executable, so the hook is a compiled
  // program and not a script.
  EXPECT_TRUE(std::string(hook->bytes).starts_with("\x7f" "ELF"));
}

}  // namespace
