// Secrets of the service "quillet", one per key, kept by the desktop's Secret Service (the
// login keyring) through libsecret. Each item carries the attributes service="quillet" and
// account=<key>; the key is not secret, the value is.
//
// There is deliberately no fallback: when no Secret Service is reachable, or its default
// collection is locked, every call fails with a short error and nothing is stored anywhere
// else. Secrets never appear in error texts. A locked collection is reported rather than
// unlocked, because unlocking would need an interactive prompt the calling thread cannot show.
//
// Error texts:
//   "secret service unavailable: <cause>"  no session bus or no Secret Service on it
//   "secret store is locked"                 the default collection (or the item) is locked
//   "secret store has no default collection"
//   "secret not found"                       no item for the key
//   "secret store error: <cause>"            any other failure of the service
//
// Thread rule: any thread, several at once (every call runs its own D-Bus exchange).
#pragma once

#include <string>

#include "core/Result.h"

namespace quillet::platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Creates or replaces the item of `key`.
  virtual Status store(const std::string& key, const std::string& secret);
  // The item's secret.
  virtual Result<std::string> lookup(const std::string& key);
  // Removes the item of `key` ("secret not found" when there is none).
  virtual Status remove(const std::string& key);
};

}  // namespace quillet::platform
