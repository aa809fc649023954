/*
 * Decodes Base64 text and checks Ed25519 signatures with OpenSSL. The two functions do not call
 * each other: the check takes raw bytes, so encoded keys or signatures must be decoded first.
 */
#include "platform/Signature.h"

#include <openssl/evp.h>

#include <memory>

#include "core/Strings.h"

namespace quillet::platform {

namespace {
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;
}  // namespace

// Example: "TWE" is padded to "TWE=", decodes to 3 bytes, and one is dropped for the padding,
// leaving "Ma". Blank text gives an empty string, not nullopt.
std::optional<std::string> base64Decode(std::string_view text) {
  std::string clean;
  for (char c : trimSpace(text)) clean += c;
  if (clean.empty()) return std::string();
  while (clean.size() % 4 != 0) clean += '=';
  std::string out(clean.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes; drop them again.
  size_t pad = 0;
  for (size_t i = clean.size(); i > 0 && clean[i - 1] == '=' && pad < 2; --i) ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
  if (publicKey.size() != kKeyBytes || signature.size() != kSignatureBytes) return false;
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  // The digest stays null because Ed25519 does its own hashing; OpenSSL accepts it for one-shot
  // calls only, so the whole message goes in at once.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace quillet::platform
