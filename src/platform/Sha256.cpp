#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quillet::platform {

std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Only fails when OpenSSL cannot allocate or lacks SHA-256, neither of which a caller can mend.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 unavailable");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace quillet::platform
