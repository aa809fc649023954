// Runs one secret-store operation in a process of its own, so a test can choose its D-Bus
// environment (for example none at all).
//   secret_probe store <key>    secret read from standard input
//   secret_probe get <key>      secret written to standard output
//   secret_probe delete <key>
// Exit status 0 on success; otherwise the error text on standard error and status 1.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/SecretStore.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: secret_probe store|get|delete <key>\n");
    return 2;
  }
  const std::string op = argv[1];
  const std::string key = argv[2];
  quillet::platform::SecretStore store;
  quillet::Status status;
  if (op == "store") {
    std::string secret((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    status = store.store(key, secret);
  } else if (op == "get") {
    auto secret = store.lookup(key);
    if (secret) {
      std::fwrite(secret->data(), 1, secret->size(), stdout);
      return 0;
    }
    status = std::unexpected(secret.error());
  } else if (op == "delete") {
    status = store.remove(key);
  } else {
    std::fprintf(stderr, "unknown operation: %s\n", op.c_str());
    return 2;
  }
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return 1;
  }
  return 0;
}
