/*
 * Fills a string of the requested length from OpenSSL's random generator, or returns an error
 * without bytes.
 */
#include "platform/Random.h"

#include <openssl/rand.h>

namespace quillet::platform {

Result<std::string> randomBytes(size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    return fail("random source unavailable");
  }
  return out;
}

}  // namespace quillet::platform
