// Whole-file rewrites: the old file stays whole unless the new one is complete.
#include "lib/rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/paths.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::IoFailGuard;
using test::read_file;
using test::TempDir;
using test::write_file;

size_t files_in(const TempDir& dir) { return dir_search(dir / "*.*", attr_hidden).size(); }

TEST(FileRewrite, CommitReplacesAndKeepsPermissions) {
  TempDir dir;
  write_file(dir / "FILES.BBS", "old\r\n");
  chmod((dir / "FILES.BBS").c_str(), 0644);
  {
    FileRewrite rw(dir / "FILES.BBS", "wt");
    ASSERT_TRUE(rw.ok());
    EXPECT_EQ(path_split(rw.temp_path()).dir, dir.path() + "/");
    rw.out().puts("new\n");
    EXPECT_TRUE(rw.commit());
  }
  EXPECT_EQ(read_file(dir / "FILES.BBS"), "new\r\n");
  struct stat st;
  ASSERT_EQ(stat((dir / "FILES.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(files_in(dir), 1u);
}

TEST(FileRewrite, AnyFailureKeepsTheOldFileAndLeavesNoTemporary) {
  struct Case {
    const char* name;
    IoOp op;
    bool commit;
  } cases[] = {
      {"no commit", IoOp::open, false},
      {"a failed write", IoOp::write, true},
      {"a failed close", IoOp::close, true},
      {"a failed rename", IoOp::rename, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IoFailGuard guard;
    TempDir dir;
    write_file(dir / "DROPS.DAT", "old");
    {
      FileRewrite rw(dir / "DROPS.DAT");
      ASSERT_TRUE(rw.ok());
      if (c.commit) io_fail(c.op, rw.temp_path());
      rw.out().puts("new contents");
      if (c.commit) {
        EXPECT_FALSE(rw.commit());
      }
    }
    EXPECT_EQ(read_file(dir / "DROPS.DAT"), "old");
    EXPECT_EQ(files_in(dir), 1u);
  }
}

TEST(FileRewrite, CreatesATargetThatDidNotExist) {
  TempDir dir;
  FileRewrite rw(dir / "AREAS.IDX");
  rw.out().puts("idx");
  EXPECT_TRUE(rw.commit());
  EXPECT_EQ(read_file(dir / "AREAS.IDX"), "idx");
}

}  // namespace
}  // namespace tv
