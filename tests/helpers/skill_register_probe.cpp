// Registers catalogue skills in the HOME it is given, exactly as the app does once a skill's tool
// is installed, so shell tests can show the registered files to the real AI command-line tools.
//   skill_register_probe <skill-id>...
// Exit status 0 when every registration succeeded; otherwise the errors on standard error and 1.
#include <cstdio>
#include <string>

#include "core/Home.h"
#include "skills/SkillRegistrar.h"

int main(int argc, char** argv) {
  quillet::skills::SkillDeps deps;
  deps.home = [] { return quillet::homeDir(); };
  deps.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  // Every skill counts as installed: the tools themselves are not what these tests are about.
  deps.commandExists = [](const std::string&) { return true; };
  quillet::skills::SkillRegistrar registrar(deps);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (auto done = registrar.registerBundledSkill(argv[i]); !done) {
      std::fprintf(stderr, "%s\n", done.error().message.c_str());
      status = 1;
    }
  }
  return status;
}
