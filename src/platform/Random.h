// Cryptographic random bytes from the system's source.
#pragma once

#include <string>

#include "core/Result.h"

namespace quillet::platform {

Result<std::string> randomBytes(size_t count);

}  // namespace quillet::platform
