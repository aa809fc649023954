// Records what arrives on its terminal, read by read, the way a full-screen AI tool reads keys:
// the terminal in raw mode (no line editing, no echo, no signals from keys). Usage:
//   pty_recorder <log>
// Writes "ready" to the log once raw mode is on, then one line per read: the microseconds since
// start and the bytes read in lower-case hex, "1234 68" or "5678 c3 a9". Runs until its terminal
// goes away or it is killed.
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ofstream log(argv[1], std::ios::app);
  struct termios t {};
  if (::tcgetattr(0, &t) != 0) return 3;
  ::cfmakeraw(&t);
  if (::tcsetattr(0, TCSANOW, &t) != 0) return 3;
  const auto start = std::chrono::steady_clock::now();
  log << "ready" << std::endl;
  unsigned char buf[256];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) return 0;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start).count();
    log << micros;
    char hex[4];
    for (ssize_t i = 0; i < n; ++i) {
      std::snprintf(hex, sizeof hex, " %02x", buf[i]);
      log << hex;
    }
    log << std::endl;
  }
}
