// The inputs kept from fuzzing (seeds and every input that once failed),
// run through the fuzz targets' checks in the normal suite.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/test_support.h"

namespace tv::fuzz {
namespace {

// A directory that cannot be opened gives an empty list, not a failure. Names beginning with a dot
// are left out, "." and ".." among them.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  // readdir promises no order; sorting keeps the runs alike.
  std::sort(out.begin(), out.end());
  return out;
}

// `target` must be the directory name under both corpus and regressions.
void run_kept(const std::string& target, std::string (*check)(const uint8_t*, size_t)) {
  std::string base = std::string(TV_SOURCE_DIR) + "/tests/fuzz/";
  std::vector<std::string> inputs = files_in(base + "corpus/" + target);
  std::vector<std::string> regressions = files_in(base + "regressions/" + target);
  inputs.insert(inputs.end(), regressions.begin(), regressions.end());
  // Without this, a wrong path would pass with nothing checked. One of the two directories may be
  // empty or absent.
  ASSERT_FALSE(inputs.empty()) << "no kept inputs for " << target;
  for (const auto& path : inputs) {
    SCOPED_TRACE(path);
    std::string bytes = test::read_file(path);
    // EXPECT lets the remaining inputs run after a fault, whose text the failure shows beside the
    // traced path.
    EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
  }
}

TEST(FuzzKept, TicInputs) { run_kept("tic", tic_check); }
TEST(FuzzKept, NetmailInputs) { run_kept("netmail", netmail_check); }
TEST(FuzzKept, NaListInputs) { run_kept("na", na_list_check); }
TEST(FuzzKept, HatchKeywordInputs) { run_kept("hatch", hatch_keywords_check); }

}  // namespace
}  // namespace tv::fuzz
