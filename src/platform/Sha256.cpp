/*
 * Computes SHA-256 digests with OpenSSL, in one call for bytes in memory and through a running
 * context for a file. Trouble with the file comes back as an error Result, while a missing SHA-256
 * throws in both.
 */
#include "platform/Sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

namespace {
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
}  // namespace

std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Only fails when OpenSSL cannot allocate or lacks SHA-256, neither of which a caller can mend.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 unavailable");
  }
  // The length is passed because a raw digest may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(digest), length);
}

Result<std::string> sha256OfFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail("open " + path + ": " + errnoText(errno));
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("sha256 unavailable");
  char buf[65536];
  for (;;) {
    // A regular file of 150000 bytes typically arrives as 65536, 65536 and 18928 bytes, then 0 for
    // the end. An interrupted read took nothing, so it is simply repeated.
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("read " + path + ": " + errnoText(errno));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace quillet::platform
