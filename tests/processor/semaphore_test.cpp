// The semaphore file: made empty after mail, nothing when none is set.
#include "processor/semaphore.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace tv {
namespace {

// One state goes through semaphore_touch with no path set, with a usable path twice, and with a
// path that cannot be created.
TEST(Semaphore, CreatedEmptyOrCutToZero) {
  test::TempDir dir;
  test::HookRecorder hooks;
  processor_state s;
  EXPECT_EQ(semaphore_touch(s), 1) << "no semaphore configured";

  const std::string path = dir / "MAIL.OUT";
  s.store.cfg.config.set_semaphore_file(path);
  EXPECT_EQ(semaphore_touch(s), 1);
  EXPECT_EQ(test::read_file(path), "");
  test::write_file(path, "left over");
  EXPECT_EQ(semaphore_touch(s), 1);
  EXPECT_EQ(test::read_file(path), "");
  EXPECT_TRUE(hooks.plain_lines.empty());

  // The directories above FLAG do not exist, so the call returns 0 and logs its only line of the
  // test.
  s.store.cfg.config.set_semaphore_file(dir / "NO/SUCH/DIR/FLAG");
  EXPECT_EQ(semaphore_touch(s), 0);
  ASSERT_EQ(hooks.plain_lines.size(), 1u);
  EXPECT_NE(hooks.plain_lines[0].find("semaphore"), std::string::npos);
}

}  // namespace
}  // namespace tv
