// What the desktop window and its page extension (loaded into the web process) say to each
// other. The window sends a delivery as the message kDeliver carrying its bytes (a byte string,
// in the outbox's binary format); the extension hands them to the page's
// `window.__quilletDeliver` as an ArrayBuffer and answers kDelivered once that function has
// returned, or kRefused with the reason as text when the page could not take it.
#pragma once

namespace quillet::webprocess {

inline constexpr const char* kDeliver = "quillet.deliver";
inline constexpr const char* kDelivered = "quillet.delivered";
inline constexpr const char* kRefused = "quillet.refused";
// The page's own messages to the window (its calls and acknowledgements, as text): the extension
// gives the page `window.__quilletPost(text)`, which sends kPost with that text.
inline constexpr const char* kPost = "quillet.post";
// The extension's file, in the directory the window gives the web process.
inline constexpr const char* kExtensionFile = "libquillet-page.so";

}  // namespace quillet::webprocess
