// libFuzzer target: the NA-list reader over any bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = tv::fuzz::na_list_check(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "na: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
