// Both builds of the file processor start from their own program directory.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace tv {
namespace {

TEST(Programs, BothBuildsPrintTheirBannerAndUsage) {
  test::ProgramDir dir;
  for (const char* name : {"tolvan2", "tolvan"}) {
    SCOPED_TRACE(name);
    test::RunResult r = dir.run(name, {"-?"});
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(r.out.rfind(std::string(name) + " 2.06", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("TOLVAN -cCfgFile [-A] [-E] [-D] [-Pdatfile] [-![@file]] [-?]\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace tv
