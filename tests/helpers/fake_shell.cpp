// Stands in for the user's login shell in terminal tests. On start it writes a report of what
// it was given (arguments, environment, working folder, session and terminal facts, descriptors
// it inherited) as JSON to the file named by QUILLET_TEST_REPORT, prints "fake-shell ready" and
// then obeys one command per line:
//   size             prints "size <rows> <cols>" from its terminal
//   split            prints "A" and the first two bytes of "€", waits for a line "go", then the
//                    last byte and "B" (echo off meanwhile, so nothing else reaches the terminal)
//   flood <n>        prints n bytes of letters, then "flood-done"
//   exit <code>      exits
#include <dirent.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

extern char** environ;

namespace {

void writeAll(const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(1, s.data() + off, s.size() - off);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

nlohmann::json inheritedDescriptors() {
  nlohmann::json fds = nlohmann::json::array();
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return fds;
  int own = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd <= 2 || fd == own) continue;
    char target[512] = {0};
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    fds.push_back({{"fd", fd}, {"target", n > 0 ? std::string(target, static_cast<size_t>(n)) : ""}});
  }
  ::closedir(dir);
  return fds;
}

void writeReport(int argc, char** argv) {
  const char* path = std::getenv("QUILLET_TEST_REPORT");
  if (!path || !*path) return;
  nlohmann::json r;
  r["argv"] = nlohmann::json::array();
  for (int i = 0; i < argc; ++i) r["argv"].push_back(argv[i]);
  r["env"] = nlohmann::json::array();
  for (char** e = environ; *e; ++e) r["env"].push_back(*e);
  char cwd[4096] = {0};
  r["cwd"] = ::getcwd(cwd, sizeof cwd) ? cwd : "";
  r["pid"] = ::getpid();
  r["sessionLeader"] = ::getsid(0) == ::getpid();
  r["controllingTerminal"] = ::tcgetpgrp(0) == ::getpgrp();
  r["stdinIsTerminal"] = ::isatty(0) == 1;
  r["inheritedFds"] = inheritedDescriptors();
  struct winsize ws {};
  ::ioctl(0, TIOCGWINSZ, &ws);
  r["rows"] = ws.ws_row;
  r["cols"] = ws.ws_col;
  std::string tmp = std::string(path) + ".tmp";
  std::ofstream(tmp) << r.dump();
  std::rename(tmp.c_str(), path);
}

void setEcho(bool on) {
  struct termios t {};
  if (::tcgetattr(0, &t) != 0) return;
  if (on) {
    t.c_lflag |= ECHO;
  } else {
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  }
  ::tcsetattr(0, TCSANOW, &t);
}

}  // namespace

int main(int argc, char** argv) {
  writeReport(argc, argv);
  writeAll("fake-shell ready\r\n");
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "size") {
      struct winsize ws {};
      ::ioctl(0, TIOCGWINSZ, &ws);
      writeAll("size " + std::to_string(ws.ws_row) + " " + std::to_string(ws.ws_col) + "\r\n");
    } else if (line == "split") {
      setEcho(false);
      writeAll("A\xE2\x82");
      std::string go;
      while (std::getline(std::cin, go) && go.rfind("go", 0) != 0) {
      }
      writeAll("\xAC" "B\r\n");
      setEcho(true);
    } else if (line.rfind("flood ", 0) == 0) {
      size_t n = std::stoul(line.substr(6));
      std::string chunk(65536, 'x');
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
      while (n > 0) {
        size_t k = std::min(n, chunk.size());
        writeAll(chunk.substr(0, k));
        n -= k;
      }
      writeAll("flood-done\r\n");
    } else if (line.rfind("exit", 0) == 0) {
      return line.size() > 5 ? std::atoi(line.c_str() + 5) : 0;
    }
  }
  return 0;
}
