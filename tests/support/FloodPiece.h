// The n-th piece of a test flood: `size` bytes that name their own index, so a receiver can
// tell a lost, repeated or reordered piece from the text alone.
#pragma once

#include <cstdio>
#include <string>

namespace quillet::testing {

inline std::string floodPiece(size_t n, size_t size) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char head[32];
  std::snprintf(head, sizeof head, "piece:%08zu|", n);
  std::string s = head;
  // After the head, the alphabet over and over, starting at the index's place in it.
  for (size_t i = 0; s.size() < size; ++i) s += alphabet[(n + i) % alphabet.size()];
  return s;
}

}  // namespace quillet::testing
