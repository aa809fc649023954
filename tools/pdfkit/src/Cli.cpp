/*
 * Builds output names, stems, readable sizes and argument-ready paths by text alone: the file
 * system is not consulted and no state is kept. defaultOutputName keeps the input's folder, while
 * baseStem drops it.
 */
#include "Cli.h"

#include <cstdio>

namespace pdfkit {

std::string defaultOutputName(const std::string& input, std::string_view suffix) {
  std::string name = input;
  if (name.size() > 4 && name.ends_with(".pdf")) name.resize(name.size() - 4);
  // Removes at most one earlier suffix, so names do not pile up: "a_ocr.pdf" with "_rotated" gives
  // "a_rotated.pdf".
  for (std::string_view ours : {"_encrypted", "_decrypted", "_compressed", "_rotated", "_flattened", "_ocr"}) {
    if (name.size() > ours.size() && name.ends_with(ours)) {
      name.resize(name.size() - ours.size());
      break;
    }
  }
  return name + std::string(suffix) + ".pdf";
}

std::string baseStem(const std::string& input) {
  std::string name = input;
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  // A leading dot is kept, so ".pdf" stays whole.
  if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string formatSize(long long bytes) {
  constexpr double kKB = 1024.0, kMB = kKB * 1024, kGB = kMB * 1024;
  char buf[64];
  double b = static_cast<double>(bytes);
  if (b >= kGB) {
    std::snprintf(buf, sizeof buf, "%.1f GB", b / kGB);
  } else if (b >= kMB) {
    std::snprintf(buf, sizeof buf, "%.1f MB", b / kMB);
  } else if (b >= kKB) {
    std::snprintf(buf, sizeof buf, "%.1f KB", b / kKB);
  } else {
    std::snprintf(buf, sizeof buf, "%lld bytes", bytes);
  }
  return buf;
}

// Keeps a file named "-x.pdf" from being read as an option.
std::string argPath(const std::string& path) { return path.starts_with("-") ? "./" + path : path; }

}  // namespace pdfkit
