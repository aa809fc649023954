// Plays an AI tool's folder-trust screen from a recording and answers to keys like the tool:
// arrow down and up move the highlight between "No, exit" and "Yes, I trust this folder",
// Return confirms. Every byte it receives is appended to a record file.
//
//   fake_claude_trust <screen> <record> [--split a,b,...] [--highlight yes|no] [--again]
//
// --split writes the screen in pieces cut at those byte offsets, pausing between them so they
// reach the reader separately. --again shows the screen a second time after a yes and then
// waits a while for (unwanted) further keys before it ends.
// Exit: 0 trusted, 1 refused (after printing the tool's refusal), 3 keys after the second
// showing.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void writeAll(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(1, s.data(), s.size());
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

void record(const std::string& path, const char* data, size_t n) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, data, n);
  (void)ignored;
  ::close(fd);
}

void showScreen(const std::string& screen, const std::vector<size_t>& cuts) {
  size_t from = 0;
  for (size_t cut : cuts) {
    if (cut <= from || cut >= screen.size()) continue;
    writeAll(std::string_view(screen).substr(from, cut - from));
    ::tcdrain(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    from = cut;
  }
  writeAll(std::string_view(screen).substr(from));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string screen = ss.str();
  // A recording made with script(1) starts with its own header line.
  if (screen.rfind("Script started", 0) == 0) screen.erase(0, screen.find('\n') + 1);
  const std::string recordPath = argv[2];
  std::vector<size_t> cuts;
  bool yesHighlighted = false;
  bool again = false;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--split" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ',')) cuts.push_back(std::stoul(item));
    } else if (a == "--highlight" && i + 1 < argc) {
      yesHighlighted = std::string(argv[++i]) == "yes";
    } else if (a == "--again") {
      again = true;
    }
  }

  struct termios t {};
  ::tcgetattr(0, &t);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &t);

  showScreen(screen, cuts);
  bool shownTwice = false;
  std::string pending;
  char buf[256];
  for (;;) {
    if (shownTwice) {
      struct pollfd p = {0, POLLIN, 0};
      if (::poll(&p, 1, 1500) == 0) {
        writeAll("\r\nno second answer\r\n");
        return 0;
      }
    }
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) return 2;
    record(recordPath, buf, static_cast<size_t>(n));
    if (shownTwice) return 3;
    pending.append(buf, static_cast<size_t>(n));
    while (!pending.empty()) {
      if (pending.rfind("\x1b[B", 0) == 0) {
        yesHighlighted = true;
        pending.erase(0, 3);
      } else if (pending.rfind("\x1b[A", 0) == 0) {
        yesHighlighted = false;
        pending.erase(0, 3);
      } else if (pending[0] == '\x1b' && pending.size() < 3) {
        break;  // the rest of the key is still on its way
      } else if (pending[0] == '\r') {
        pending.erase(0, 1);
        if (!yesHighlighted) {
          writeAll("\r\nClaude Code didn't start because this folder isn't trusted.\r\n");
          return 1;
        }
        writeAll("\r\ntrusted\r\n");
        if (!again) return 0;
        showScreen(screen, {});
        shownTwice = true;
        yesHighlighted = false;
      } else {
        pending.erase(0, 1);
      }
    }
  }
}
