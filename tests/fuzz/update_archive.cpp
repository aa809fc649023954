// The update archive (downloaded) as the self-updater unpacks it: entries, names, modes and
// sizes under the unpacking limits. Beyond no crash: nothing is created outside the destination,
// and everything inside is a plain folder (0755) or a regular file (0755 or 0644).
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Zip.h"
#include "FuzzSupport.h"

using namespace quillet;
using quillet::fuzz::require;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string box = fuzz::privateHome() + "/box";
  static const std::string archive = box + "/update.zip";
  static const std::string destination = box + "/unpacked";
  std::error_code ec;
  fs::remove_all(box, ec);
  (void)platform::makeDirectories(destination, 0755);
  if (!platform::writeFileAtomic(archive, std::string_view(reinterpret_cast<const char*>(data), size), 0600)) {
    return 0;
  }

  platform::ZipLimits limits;
  limits.maxTotalBytes = 1 << 20;  // far below the real limit: the fuzzer's inputs are small
  limits.maxEntries = 1000;
  (void)platform::extractZip(archive, destination, limits);

  for (const auto& entry : fs::directory_iterator(box)) {
    const std::string name = entry.path().filename().string();
    require(name == "update.zip" || name == "unpacked", "nothing is written beside the destination");
  }
  for (auto it = fs::recursive_directory_iterator(destination, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    require(::lstat(it->path().c_str(), &st) == 0, "an unpacked entry can be examined");
    const mode_t mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      require(mode == 0755, "an unpacked folder is 0755");
    } else {
      require(S_ISREG(st.st_mode), "an unpacked entry is a folder or a regular file");
      require(mode == 0755 || mode == 0644, "an unpacked file is 0755 or 0644");
    }
  }
  return 0;
}
