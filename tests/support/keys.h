// Key scripts for the scripted backend: keys typed as text, and scripts
// joined one after another.
#pragma once

#include <string>
#include <vector>

#include "kit/keys.h"

namespace tv::test {

// Keys typed as the characters of `s`.
inline std::vector<int> typed(const std::string& s) {
  std::vector<int> keys;
  for (unsigned char c : s) keys.push_back(key_from_char(c));
  return keys;
}

// `b` after `a`.
inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tv::test
