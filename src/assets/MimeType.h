// The media type the page's files are served with, from their extension. Text types carry
// their character set so the browser never guesses.
#pragma once

#include <string_view>

namespace quillet::assets {

std::string_view mimeType(std::string_view path);

}  // namespace quillet::assets
