// Fixtures for the self-updater's tests: zip archives made entry by entry (names and modes no
// well-behaved packer would write), Ed25519 release keys, and install folders.
#pragma once

#include <openssl/evp.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Encoding.h"
#include "platform/Sha256.h"

namespace quillet::testing {

struct ZipEntry {
  std::string name;     // a trailing "/" makes a folder
  std::string content;  // files only
  unsigned mode = 0644;  // Unix mode bits stored with the entry (type bits added here)
};

inline void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed");
  for (const auto& e : entries) {
    zip_int64_t index;
    bool folder = e.name.ends_with('/');
    if (folder) {
      index = zip_dir_add(zip, e.name.substr(0, e.name.size() - 1).c_str(), ZIP_FL_ENC_RAW);
    } else {
      // libzip keeps the buffer until zip_close; the entry's string lives as long as `entries`.
      zip_source_t* src = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
      index = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    }
    if (index < 0) throw std::runtime_error("zip add failed: " + e.name);
    zip_uint32_t type = folder ? 0040000 : 0100000;
    zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     (type | e.mode) << 16);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed");
}

// An install folder's tree below `top/` in an archive: marker, launcher, icon.
inline std::vector<ZipEntry> appTreeEntries(const std::string& top, const std::string& version) {
  return {
      {top + "/", "", 0755},
      {top + "/.quillet-bundle", "", 0644},
      {top + "/bin/", "", 0755},
      {top + "/bin/quillet", "#!/bin/sh\necho quillet " + version + "\n", 0755},
      {top + "/share/", "", 0755},
      {top + "/share/version.txt", version + "\n", 0644},
  };
}

// The same tree on disk.
inline void writeAppTree(const std::filesystem::path& folder, const std::string& version) {
  namespace fs = std::filesystem;
  fs::create_directories(folder / "bin");
  fs::create_directories(folder / "share");
  std::ofstream(folder / ".quillet-bundle").flush();
  std::ofstream(folder / "bin/quillet") << "#!/bin/sh\necho quillet " << version << "\n";
  fs::permissions(folder / "bin/quillet", fs::perms(0755));
  std::ofstream(folder / "share/version.txt") << version << "\n";
}

inline std::string fileSha256Hex(const std::string& path) { return hexLower(*platform::sha256OfFile(path)); }

// An Ed25519 key pair for signing releases in a test.
class ReleaseKey {
 public:
  ReleaseKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) {
      throw std::runtime_error("keygen failed");
    }
    EVP_PKEY_CTX_free(ctx);
    key_.reset(key);
  }

  // Base64 of the 32 raw public bytes.
  std::string publicKeyBase64() const {
    unsigned char raw[32];
    size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &length);
    return base64(std::string(reinterpret_cast<char*>(raw), length));
  }

  std::string signBase64(const std::string& message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t length = sizeof sig;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx, sig, &length, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return base64(std::string(reinterpret_cast<char*>(sig), length));
  }

 private:
  static std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
  }
  struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

}  // namespace quillet::testing
