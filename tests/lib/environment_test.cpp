// The retrying shared open, the work-directory chores and temporary names.
#include "lib/environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "lib/paths.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::exists;
using test::FakeClock;
using test::make_dirs;
using test::ScopedClock;
using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// A child process that holds `path` deny-write until it reads a byte
// from `release`, then closes it and answers on `done`.
pid_t hold_deny_write(const std::string& path, int ready, int release, int done) {
  pid_t pid = fork();
  if (pid == 0) {
    // Opened after the fork, so the lock belongs to the child alone and the parent meets it as
    // another holder would.
    auto held = File::open(path, "rb", share_deny_write);
    // Tells the parent how the open went, 'h' for held and 'x' for failed, so that a failed open
    // ends the test before it measures any waiting.
    char c = held ? 'h' : 'x';
    (void)!write(ready, &c, 1);
    (void)!read(release, &c, 1);
    // Must come before the answer on `done`: the parent tries its next open as soon as it reads
    // that byte.
    held.reset();
    (void)!write(done, "r", 1);
    // _exit skips the exit handlers and stdio buffers that the fork copied from the test process,
    // which would otherwise run or be flushed twice.
    _exit(0);
  }
  return pid;
}

TEST(ShareOpen, WaitsOutADenyWriteHolder) {
  TempDir dir;
  write_file(dir / "AREAS.DAT", "records");
  int ready[2], release[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = hold_deny_write(dir / "AREAS.DAT", ready[1], release[0], done[1]);
  char c = 0;
  // Blocks until the child has tried its open. Without this the parent could open the file first
  // and see no conflict.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'h');

  FakeClock fake;
  ScopedClock scoped(fake);
  // A reader gets through at once, while the holder still holds.
  EXPECT_TRUE(share_open(dir / "AREAS.DAT", "rb", share_deny_none));
  EXPECT_TRUE(fake.sleeps().empty());

  // The holder lets go after the second attempt; the third one opens.
  fake.on_sleep = [&](size_t n) {
    // n counts sleeps from 1. Attempts one and two fail, and during the second sleep the holder is
    // released and its answer awaited, so attempt three surely finds the file free. That gives
    // exactly two sleeps of 1000.
    if (n == 2) {
      (void)!write(release[1], "g", 1);
      (void)!read(done[0], &c, 1);
    }
  };
  auto writer = share_open(dir / "AREAS.DAT", "r+b", share_deny_none);
  EXPECT_TRUE(writer);
  EXPECT_EQ(fake.sleeps(), (std::vector<unsigned>{1000, 1000}));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
}

TEST(ShareOpen, MissingFileCostsSixAttempts) {
  TempDir dir;
  FakeClock fake;
  ScopedClock scoped(fake);
  // Starts at 1 because sleeps fall only between attempts: five sleeps make six attempts, with
  // none after the last.
  int attempts = 1;
  fake.on_sleep = [&](size_t) { ++attempts; };
  EXPECT_FALSE(share_open(dir / "missing", "rb", share_deny_none));
  EXPECT_EQ(attempts, 6);
  EXPECT_EQ(fake.sleeps().size(), 5u);
}

TEST(ChdirToPath, EmptyChangesNothingAndADirectoryBecomesCurrent) {
  TempDir dir;
  make_dirs(dir / "WORK/$ANN");
  ScopedCwd keep(dir.path());
  char before[4096], after[4096];
  ASSERT_TRUE(getcwd(before, sizeof before));
  // An empty path returns -1 just as a successful change does, so only comparing the current
  // directory before and after shows that nothing moved.
  EXPECT_EQ(chdir_to_path(""), -1);
  ASSERT_TRUE(getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);

  // The last component, here the pattern, is dropped; backslashes separate directories and "work"
  // finds WORK whatever its case.
  EXPECT_EQ(chdir_to_path(dir.path() + "\\work\\$ANN\\*.*"), -1);
  ASSERT_TRUE(getcwd(after, sizeof after));
  EXPECT_EQ(std::string(after), dir / "WORK/$ANN");

  // The variable gives drive D: a directory to stand for its root, so "D:\" leads there.
  ScopedEnv drive("TOLVAN_DRIVE_D", dir.path());
  EXPECT_EQ(chdir_to_path("D:\\"), -1);
  ASSERT_TRUE(getcwd(after, sizeof after));
  EXPECT_EQ(std::string(after), dir.path());
  EXPECT_EQ(chdir_to_path(dir / "nowhere/x.txt"), 0);
}

TEST(DirPurge, EmptiesTwoLevelsWithoutFollowingLinks) {
  TempDir dir;
  make_dirs(dir / "work/$ANN/one/two");
  make_dirs(dir / "outside");
  write_file(dir / "outside/keep.txt", "keep");
  write_file(dir / "work/$ANN/a.lst", "a");
  write_file(dir / "work/$ANN/one/b.ann", "b");
  write_file(dir / "work/$ANN/one/two/c", "c");
  write_file(dir / "work/$ANN/ro.txt", "r");
  chmod((dir / "work/$ANN/ro.txt").c_str(), 0444);
  // The purge has to remove the link itself; going through it would delete keep.txt outside the
  // tree.
  symlink((dir / "outside").c_str(), (dir / "work/$ANN/link").c_str());
  ScopedCwd keep(dir.path());

  EXPECT_EQ(dir_purge(dir.path() + "\\WORK\\$ANN\\*.*", 1), 0);
  EXPECT_TRUE(exists(dir / "work/$ANN"));
  for (const char* gone : {"a.lst", "ro.txt", "one", "link"}) EXPECT_FALSE(exists(dir / "work/$ANN/" + gone)) << gone;
  EXPECT_TRUE(exists(dir / "outside/keep.txt"));
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  EXPECT_EQ(std::string(cwd), dir.path());
}

TEST(DirPurge, FilesOnlyAndPatternsAndMissingDirectory) {
  TempDir dir;
  make_dirs(dir / "w/sub");
  write_file(dir / "w/x.tic", "");
  write_file(dir / "w/y.zip", "");
  write_file(dir / "w/sub/z.tic", "");
  // With 0 the purge stays in the one directory: z.tic matches the pattern too, but lies in a
  // subdirectory and survives.
  EXPECT_EQ(dir_purge(dir / "w/*.TIC", 0), 0);
  EXPECT_FALSE(exists(dir / "w/x.tic"));
  EXPECT_TRUE(exists(dir / "w/y.zip"));
  EXPECT_TRUE(exists(dir / "w/sub/z.tic"));
  EXPECT_EQ(dir_purge(dir / "w/*.*", 0), 0);
  EXPECT_TRUE(exists(dir / "w/sub"));
  EXPECT_EQ(dir_purge(dir / "nowhere/*.*", 1), -1);
}

TEST(TempNames, OverrideTempTmpAndCurrentDirectory) {
  TempDir dir;
  // One character is taken off for the slash: a 20-character directory gets 19 letters, and 20 + 1
  // + 19 = 40.
  std::string forty = dir / std::string(40 - dir.path().size() - 1, 'w');  // 40 characters in all
  ASSERT_EQ(forty.size(), 40u);
  make_dirs(forty);
  make_dirs(dir / "temp");
  make_dirs(dir / "tmp");
  ScopedCwd cwd(dir.path());
  ScopedEnv temp("TEMP", dir / "temp");
  ScopedEnv tmp("TMP", dir / "tmp");

  temp_override run_override;
  scoped_temp_override installed(run_override);
  EXPECT_EQ(temp_dir_set(run_override, forty), 1);
  std::string a = temp_name();
  std::string b = temp_name();
  EXPECT_NE(a, b);
  for (const auto& n : {a, b}) {
    EXPECT_EQ(path_split(n).dir, forty + "/");
    EXPECT_EQ(path_split(n).name.substr(0, 4), "$QMZ");
    EXPECT_TRUE(exists(path_resolve(n)));  // taken exclusively
  }
  // A failed set also switches off the earlier override, so later names come from the environment,
  // not from the last good directory.
  EXPECT_EQ(temp_dir_set(run_override, dir / "does-not-exist"), 0);
  EXPECT_EQ(temp_dir_override(run_override), "");
  EXPECT_EQ(run_override.dir, forty);  // kept, but no longer used
  EXPECT_EQ(temp_dir_set(run_override, std::string(128, 'x')), 0);
  // An override that is not installed is not the run's: temp_name ignores it.
  temp_override other;
  EXPECT_EQ(temp_dir_set(other, forty), 1);

  // With no override in force TEMP is tried before TMP; the block below removes them one by one to
  // reach the current directory.
  EXPECT_EQ(path_split(temp_name()).dir, dir / "temp/");
  {
    ScopedEnv no_temp("TEMP", std::nullopt);
    EXPECT_EQ(path_split(temp_name()).dir, dir / "tmp/");
    ScopedEnv no_tmp("TMP", std::nullopt);
    std::string here = temp_name();
    EXPECT_EQ(path_split(here).dir, dir.path() + "/");
    EXPECT_EQ(here.find("//"), std::string::npos);
  }
}

TEST(TempNames, NameInDirectoryLeavesTmpAlone) {
  TempDir dir;
  make_dirs(dir / "in");
  ScopedEnv tmp("TMP", dir / "elsewhere");
  // Occupies the first name, so the search has to move on to number 1.
  write_file(dir / "in/$QMZ0.$$$", "taken");
  std::string name = temp_name_in(dir / "in");
  EXPECT_EQ(name, dir / "in/$QMZ1.$$$");
  EXPECT_STREQ(std::getenv("TMP"), (dir / "elsewhere").c_str());
}

TEST(TempNames, NoNameIsHandedOutThatWasNotTaken) {
  test::IoFailGuard guard;
  TempDir dir;
  make_dirs(dir / "full");
  ScopedCwd cwd(dir.path());
  write_file(dir / "$QMZ0.$$$", "somebody else's");
  // A bare name fails in whatever directory it is opened, so neither candidate can be claimed. The
  // result must then be empty, and the file of that name in the current directory must keep its
  // bytes.
  io_fail(IoOp::open, "$QMZ0.$$$");
  io_fail(IoOp::open, "$QMZ1.$$$");
  EXPECT_EQ(temp_name_in(dir / "full"), "");
  EXPECT_EQ(test::read_file(dir / "$QMZ0.$$$"), "somebody else's");
}

}  // namespace
}  // namespace tv
