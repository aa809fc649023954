#include "platform/MappedPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quillet::platform {

void releaseImagePages(std::string_view bytes) noexcept {
  static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  // Only whole pages inside the bytes: a page shared with neighbouring data is left alone.
  const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
  const std::uintptr_t last = (begin + bytes.size()) & ~(pageSize - 1);
  if (last <= first) return;
  // On a private, never-written file mapping this only unmaps the pages; the next read faults
  // them in from the file again.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace quillet::platform
