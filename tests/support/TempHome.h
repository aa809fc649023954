// A temporary HOME for one test: created empty, HOME pointed at it, everything restored and
// removed afterwards. Tests never see the real home directory.
#pragma once

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillet::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class TempDir {
 public:
  // In the system's temporary folder, or in `base` (a test of the workspace boundary needs one
  // outside the temporary folder, which the boundary leaves open).
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string tmpl = (base / "quillet-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Writes `content` at the relative path, creating parents.
  std::filesystem::path write(const std::string& rel, const std::string& content) const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  std::filesystem::path path_;
};

class TempHome {
 public:
  // XDG_DATA_HOME would send Trash moves to the runner's own data folder.
  TempHome() : env_("HOME", dir_.str().c_str()), dataHome_("XDG_DATA_HOME", nullptr) {}
  explicit TempHome(const std::filesystem::path& base)
      : dir_(base), env_("HOME", dir_.str().c_str()), dataHome_("XDG_DATA_HOME", nullptr) {}
  const std::filesystem::path& path() const { return dir_.path(); }
  std::string str() const { return dir_.str(); }
  std::filesystem::path write(const std::string& rel, const std::string& content) const {
    return dir_.write(rel, content);
  }

 private:
  TempDir dir_;
  ScopedEnv env_;
  ScopedEnv dataHome_;
};

}  // namespace quillet::testing
