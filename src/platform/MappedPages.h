// Handing back the resident pages of bytes the program carries in its own image.
#pragma once

#include <string_view>

namespace quillet::platform {

// Lets the kernel drop the memory pages that lie wholly inside `bytes`, which must be read-only
// data of the program image (an embedded file). The bytes stay readable: a later read pages them
// in again from the program file. Used once such a file has been written out, so a copy that
// lives on disk is not also held in memory for the whole run. Never fails; a refusal changes
// nothing but memory use.
void releaseImagePages(std::string_view bytes) noexcept;

}  // namespace quillet::platform
