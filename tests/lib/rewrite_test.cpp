// Whole-file rewrites and creations: a file is whole or as it was, and a
// temporary file is held while it is written.
#include "lib/rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/environment.h"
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

TEST(FileCreateWhole, WholeOrNotAtAll) {
  struct Case {
    const char* name;
    const char* before;  // the target's contents at the start, or null
    bool appears;        // another program makes the target while ours is written
    bool fill_ok;
    IoOp op;
    const char* seam;  // failure seam, or null
    create_outcome outcome;
    const char* after;  // the target's contents at the end, or null
  } cases[] = {
      {"a new file", nullptr, false, true, IoOp::open, nullptr, create_outcome::created, "whole contents"},
      {"the file was there", "theirs", false, true, IoOp::open, nullptr, create_outcome::exists, "theirs"},
      {"the file appears meanwhile", nullptr, true, true, IoOp::open, nullptr, create_outcome::exists, "theirs"},
      {"the contents cannot be made", nullptr, false, false, IoOp::open, nullptr, create_outcome::failed, nullptr},
      {"a write fails", nullptr, false, true, IoOp::write, "$QMZ*.$$$", create_outcome::failed, nullptr},
      {"the file cannot be put in place", nullptr, false, true, IoOp::rename, "DROPS.DAT", create_outcome::failed,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IoFailGuard guard;
    TempDir dir;
    const std::string target = dir / "DROPS.DAT";
    if (c.before) write_file(target, c.before);
    if (c.seam) io_fail(c.op, c.seam);
    bool filled = false;
    create_outcome got = file_create_whole(target, [&](File& f) {
      filled = true;
      if (c.appears) write_file(target, "theirs");
      return f.puts("whole ") && f.puts("contents") && c.fill_ok;
    });
    io_fail_clear();
    EXPECT_EQ(got, c.outcome);
    EXPECT_EQ(filled, c.before == nullptr);  // an existing file costs no writing
    EXPECT_EQ(test::exists(target), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(read_file(target), c.after);
    }
    EXPECT_EQ(files_in(dir), c.after ? 1u : 0u);  // no temporary file is left
    struct stat st;
    if (got == create_outcome::created) {
      ASSERT_EQ(stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
}

// The temporary file of a rewrite or a creation is held while it is
// written, so that the debris sweep of a program starting meanwhile
// leaves it alone; a name from temp_name_in is held until it is moved.
TEST(TemporaryFiles, HeldWhileWrittenAndSweptOnceLeft) {
  TempDir dir;
  write_file(dir / "$QMZ5.$$$", "left by a killed run");
  {
    FileRewrite rw(dir / "AREAS.IDX");
    ASSERT_TRUE(rw.ok());
    EXPECT_EQ(temp_debris_remove(dir.path()), 1);  // only the stale one
    EXPECT_FALSE(test::exists(dir / "$QMZ5.$$$"));
    EXPECT_TRUE(test::exists(rw.temp_path()));
    rw.out().puts("idx");
    EXPECT_TRUE(rw.commit());
  }
  EXPECT_EQ(file_create_whole(dir / "AKAS.DAT",
                              [&](File& f) {
                                EXPECT_EQ(temp_debris_remove(dir.path()), 0);
                                return f.puts("akas");
                              }),
            create_outcome::created);

  std::string name = temp_name_in(dir.path());
  EXPECT_EQ(temp_debris_remove(dir.path()), 0);
  EXPECT_TRUE(test::exists(name));
  // Written and moved into place by its user, as netmail does; then another
  // file, nobody's, takes the same name.
  ASSERT_TRUE(file_rename(name, dir / "1.msg"));
  write_file(name, "nobody's");
  EXPECT_EQ(temp_debris_remove(dir.path()), 1);
  EXPECT_FALSE(test::exists(name));
  EXPECT_EQ(read_file(dir / "AREAS.IDX"), "idx");
  EXPECT_EQ(read_file(dir / "AKAS.DAT"), "akas");
}

}  // namespace
}  // namespace tv
