// File copy, move, append and split, with their failures made through the seam.
#include "lib/fileops.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "lib/fileio.h"
#include "lib/messages.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::exists;
using test::IoFailGuard;
using test::make_dirs;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

namespace fs = std::filesystem;

// Exercises the file operations on real files in temporary directories and judges them by what is
// left on disk: contents, time, mode, inode and the names in the directory. Generated contents let
// the expected pieces be worked out instead of stored. Moves are given DOS paths, which
// environment variables map to test directories, one of them on a second file system so that a
// plain rename cannot do the job. Failures are set by operation and file name before a call, and
// cleared where a later step in the same test has to succeed.
struct stat stat_of(const std::string& path) {
  // Zeroed because EXPECT_EQ reports a failed stat but does not leave the function: the caller
  // then gets zeros, not stray values.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Sets access and write time alike. ASSERT_EQ needs a void function and leaves only this one, so
// after a failure here the calling test still goes on.
void set_mtime(const std::string& path, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives repeat * 256 bytes, among them NUL, CR, LF and Ctrl-Z, so any handling of the data as text
// would change it.
std::string all_bytes(size_t repeat) {
  std::string s;
  for (size_t r = 0; r < repeat; ++r)
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// A directory on another file system than the test's temporary directory.
class OtherFsDir {
 public:
  OtherFsDir() {
    // A writable array, since mkdtemp puts the real name in place of the X's. If it fails, path_
    // stays empty; the test checks for that and the destructor then has nothing to remove.
    char tmpl[] = "/dev/shm/tolvan-test-XXXXXX";
    if (mkdtemp(tmpl)) path_ = tmpl;
  }
  ~OtherFsDir() {
    // With an error code remove_all reports trouble instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(FileCopy, CopiesBytesAndKeepsTheLastWriteTimeAndMode) {
  TempDir dir;
  std::string data = all_bytes(9000);  // a few MiB of every byte value
  write_file(dir / "src.zip", data);
  // A fixed time that a file written during the run would not get by itself, so finding it on the
  // copy proves it was carried over.
  set_mtime(dir / "src.zip", 920538303);
  ASSERT_EQ(chmod((dir / "src.zip").c_str(), 0644), 0);
  write_file(dir / "dst.zip", "an older, longer file that the copy replaces entirely");

  ASSERT_EQ(file_copy(dir / "src.zip", dir / "dst.zip"), 1);
  EXPECT_EQ(read_file(dir / "dst.zip"), data);
  EXPECT_EQ(stat_of(dir / "dst.zip").st_mtime, 920538303);

  // The copy has the source's permissions, whether it is new or replaces a file.
  ASSERT_EQ(file_copy(dir / "src.zip", dir / "new.zip"), 1);
  EXPECT_EQ(stat_of(dir / "new.zip").st_mode & 07777, 0644u);
  // dst.zip got 0644 from the first copy; with the source now at 0600, the check shows that the
  // source's mode wins over that of the file replaced.
  ASSERT_EQ(chmod((dir / "src.zip").c_str(), 0600), 0);
  ASSERT_EQ(file_copy(dir / "src.zip", dir / "dst.zip"), 1);
  EXPECT_EQ(stat_of(dir / "dst.zip").st_mode & 07777, 0600u);
}

TEST(FileCopy, RefusesTheSameFileAndMissingSources) {
  TempDir dir;
  write_file(dir / "A.ZIP", "keep");
  // Two names for one inode: the paths differ, so only a look at the files themselves can tell
  // that source and target are the same.
  ASSERT_EQ(link((dir / "A.ZIP").c_str(), (dir / "hard.zip").c_str()), 0);
  struct Case {
    const char* what;
    std::string source, target;
  } cases[] = {
      {"same text in other case", dir / "A.ZIP", dir / "a.zip"},
      {"one inode under two names", dir / "A.ZIP", dir / "hard.zip"},
      {"empty target", dir / "A.ZIP", ""},
      {"missing source", dir / "none.zip", dir / "new.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(file_copy(c.source, c.target), 0);
    // Checked after each refusal, because opening the target for writing would have emptied the
    // source where both are one file.
    EXPECT_EQ(read_file(dir / "A.ZIP"), "keep");
  }
  EXPECT_FALSE(exists(dir / "new.zip"));
}

// The copy is written under a temporary name beside the target and
// renamed over it: whatever fails, no partial file is left, and a target
// that was there stays as it was.
TEST(FileCopy, AFailedCopyLeavesNoPartialTarget) {
  IoFailGuard guard;
  struct Case {
    IoOp op;
    const char* name;
  } cases[] = {{IoOp::open, "$QMZ*.$$$"},  {IoOp::write, "$QMZ*.$$$"}, {IoOp::flush, "$QMZ*.$$$"},
               {IoOp::close, "$QMZ*.$$$"}, {IoOp::rename, "dst.zip"},  {IoOp::read, "src.zip"}};
  // Six points of failure, each with and without a file at the target. Write, flush and close are
  // tied to the temporary name, the rename to the final one and the read to the source.
  for (const Case& c : cases) {
    for (bool target_there : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + (target_there ? ", over a file" : ", a new file"));
      TempDir dir;
      write_file(dir / "src.zip", all_bytes(100));
      if (target_there) write_file(dir / "dst.zip", "older");
      // Cleared first so that just one failure is waiting in each round, and again after the copy
      // so that the checks run undisturbed.
      io_fail_clear();
      io_fail(c.op, c.name);
      EXPECT_EQ(file_copy(dir / "src.zip", dir / "dst.zip"), 0);
      io_fail_clear();
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
      // A directory is listed in no fixed order. Comparing the full list of names also catches a
      // leftover under a name nobody thought of.
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, target_there ? (std::vector<std::string>{"dst.zip", "src.zip"})
                                    : (std::vector<std::string>{"src.zip"}));
      if (target_there) {
        EXPECT_EQ(read_file(dir / "dst.zip"), "older");
      }
    }
  }
}

// A link that stands at the target is replaced by the copy: what it points
// to is neither written nor has its mode changed, and the log says so.
TEST(FileCopy, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir, outside;
  test::HookRecorder hooks;
  // The recorded log line is compared word for word, so the message file is loaded and installed
  // before the copy.
  message_file messages;
  ASSERT_TRUE(messages.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
  scoped_message_file installed(messages);
  write_file(dir / "src.zip", "the file");
  write_file(outside / "secret", "outside");
  ASSERT_EQ(chmod((outside / "secret").c_str(), 0600), 0);
  // The modes differ on purpose: a chmod that went through the link would turn the secret's 0600
  // into 0644.
  ASSERT_EQ(chmod((dir / "src.zip").c_str(), 0644), 0);
  for (const char* target : {"link.zip", "dangling.zip"}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(symlink((outside / (std::string(target) == "link.zip" ? "secret" : "none")).c_str(),
                      (dir / target).c_str()),
              0);
    ASSERT_EQ(file_copy(dir / "src.zip", dir / target), 1);
    // symlink_status does not follow links, so a regular file here means that the link itself is
    // gone.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / target)));
    EXPECT_EQ(read_file(dir / target), "the file");
    EXPECT_NE(std::find(hooks.plain_lines.begin(), hooks.plain_lines.end(),
                        " \376 " + dir / target +
                            " was a link: the file now stands in its place, the link's target is left alone\n"),
              hooks.plain_lines.end());
  }
  EXPECT_EQ(read_file(outside / "secret"), "outside");
  EXPECT_EQ(stat_of(outside / "secret").st_mode & 07777, 0600u);
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(exists(outside / "none"));
}

TEST(FileMove, RenamesOnOneFileSystemAndRefusesAnExistingTarget) {
  TempDir dir;
  // Makes C: stand for the temporary directory, so the DOS paths below end up in its IN and FILES.
  ScopedEnv drive("TOLVAN_DRIVE_C", dir.path());
  make_dirs(dir / "IN");
  make_dirs(dir / "FILES");
  write_file(dir / "IN/A.ZIP", "archive");
  ino_t inode = stat_of(dir / "IN/A.ZIP").st_ino;

  ASSERT_EQ(file_move("C:\\IN\\A.ZIP", "C:\\FILES\\A.ZIP"), 1);
  EXPECT_FALSE(exists(dir / "IN/A.ZIP"));
  EXPECT_EQ(stat_of(dir / "FILES/A.ZIP").st_ino, inode);  // renamed, not copied

  write_file(dir / "IN/A.ZIP", "newer");
  // Unlike file_copy, a move does not replace a file at the target: it returns 0 and both files
  // keep their contents.
  EXPECT_EQ(file_move("C:\\IN\\A.ZIP", "C:\\FILES\\A.ZIP"), 0);
  EXPECT_EQ(read_file(dir / "IN/A.ZIP"), "newer");
  EXPECT_EQ(read_file(dir / "FILES/A.ZIP"), "archive");
}

TEST(FileMove, CopiesAndDeletesAcrossFileSystems) {
  TempDir dir;
  OtherFsDir other;
  ASSERT_FALSE(other.path().empty()) << "the tests need /dev/shm as a second file system";
  // On a single device the rename would succeed, and the copying way would go untested.
  ASSERT_NE(stat_of(dir.path()).st_dev, stat_of(other.path()).st_dev);
  ScopedEnv c("TOLVAN_DRIVE_C", dir.path());
  ScopedEnv d("TOLVAN_DRIVE_D", other.path());
  IoFailGuard guard;
  make_dirs(dir / "IN");
  write_file(dir / "IN/A.ZIP", all_bytes(50));
  set_mtime(dir / "IN/A.ZIP", 920538303);
  ASSERT_EQ(chmod((dir / "IN/A.ZIP").c_str(), 0644), 0);

  // Tied to A.ZIP, the final name, not to the temporary name that the file_copy tests use.
  io_fail(IoOp::write, "A.ZIP");  // the copy fails: the source stays
  EXPECT_EQ(file_move("C:\\IN\\A.ZIP", "D:\\A.ZIP"), 0);
  EXPECT_TRUE(exists(dir / "IN/A.ZIP"));
  // No partial copy may stay, or the next try would be refused because of it.
  EXPECT_FALSE(exists(other.path() + "/A.ZIP"));

  io_fail_clear();
  write_file(other.path() + "/A.ZIP", "already there");  // refused, as a rename refuses it
  EXPECT_EQ(file_move("C:\\IN\\A.ZIP", "D:\\A.ZIP"), 0);
  EXPECT_EQ(read_file(other.path() + "/A.ZIP"), "already there");
  EXPECT_EQ(read_file(dir / "IN/A.ZIP"), all_bytes(50));

  // Clears the way: with no failure set and no file at the target, the same move now has to
  // succeed.
  ASSERT_EQ(::unlink((other.path() + "/A.ZIP").c_str()), 0);
  ASSERT_EQ(file_move("C:\\IN\\A.ZIP", "D:\\A.ZIP"), 1);
  EXPECT_FALSE(exists(dir / "IN/A.ZIP"));
  EXPECT_EQ(read_file(other.path() + "/A.ZIP"), all_bytes(50));
  EXPECT_EQ(stat_of(other.path() + "/A.ZIP").st_mtime, 920538303);
  EXPECT_EQ(stat_of(other.path() + "/A.ZIP").st_mode & 07777, 0644u);  // as a rename keeps it
}

TEST(FileAppend, CreatesOrExtendsTheTarget) {
  TempDir dir;
  write_file(dir / "part1", "first\r\n");
  write_file(dir / "part2", "second\r\n");
  // The target comes first and the source second, the other way round from file_copy.
  ASSERT_EQ(file_append(dir / "TOLVAN.RPT", dir / "part1"), 1);
  EXPECT_EQ(read_file(dir / "TOLVAN.RPT"), "first\r\n");
  ASSERT_EQ(file_append(dir / "TOLVAN.RPT", dir / "part2"), 1);
  EXPECT_EQ(read_file(dir / "TOLVAN.RPT"), "first\r\nsecond\r\n");

  EXPECT_EQ(file_append(dir / "TOLVAN.RPT", dir / "missing"), 0);
  // Appending a file to itself would read back what it has just written, so it is refused and the
  // contents stay.
  EXPECT_EQ(file_append(dir / "TOLVAN.RPT", dir / "TOLVAN.RPT"), 0);  // onto itself
  EXPECT_EQ(read_file(dir / "TOLVAN.RPT"), "first\r\nsecond\r\n");
}

TEST(FileAppend, AFailedAppendPutsTheTargetBack) {
  TempDir dir;
  IoFailGuard guard;
  write_file(dir / "part", all_bytes(10));
  write_file(dir / "TOLVAN.RPT", "old\r\n");
  // By the time of the close the new bytes may be in the file, so the target has to be cut back to
  // its old length. NEW.RPT below did not exist before, so there putting it back means removing
  // it.
  io_fail(IoOp::close, "TOLVAN.RPT");
  EXPECT_EQ(file_append(dir / "TOLVAN.RPT", dir / "part"), 0);
  EXPECT_EQ(read_file(dir / "TOLVAN.RPT"), "old\r\n");
  io_fail(IoOp::write, "NEW.RPT");
  EXPECT_EQ(file_append(dir / "NEW.RPT", dir / "part"), 0);
  EXPECT_FALSE(exists(dir / "NEW.RPT"));
}

// Both ends are included: numbered_lines(251, 500) gives 250 lines.
std::string numbered_lines(int from, int to, const char* end = "\r\n") {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + end;
  return s;
}

// A full piece is followed by another even when nothing is left, so 500 lines by 250 give a third,
// empty one, unless max_pieces is reached first. Long lines are taken in parts of at most 1023
// characters: 1500 x's count as 1023 and 477, which at one line per piece makes two pieces, then
// "next", then the empty one.
TEST(FileSplitLines, PiecesOfAtMostSoManyLines) {
  struct Case {
    const char* what;
    std::string source;
    unsigned lines, max_pieces;
    std::vector<std::string> pieces;
  } cases[] = {
      {"600 lines by 250", numbered_lines(1, 600), 250, 998,
       {numbered_lines(1, 250), numbered_lines(251, 500), numbered_lines(501, 600)}},
      {"an exact multiple ends with an empty piece", numbered_lines(1, 500), 250, 998,
       {numbered_lines(1, 250), numbered_lines(251, 500), ""}},
      {"a last line without line feed", numbered_lines(1, 4) + "tail", 3, 998,
       {numbered_lines(1, 3), "line 4\r\ntail"}},
      {"an empty source gives one empty piece", "", 250, 998, {""}},
      {"lines beyond the last piece are dropped", numbered_lines(1, 600), 250, 2,
       {numbered_lines(1, 250), numbered_lines(251, 500)}},
      {"LF lines come out CR LF", numbered_lines(1, 2, "\n"), 5, 998, {numbered_lines(1, 2)}},
      {"a line over 1023 characters counts twice", std::string(1500, 'x') + "\r\nnext\r\n", 1, 998,
       {std::string(1023, 'x'), std::string(477, 'x') + "\r\n", "next\r\n", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "list.txt", c.source);
    // Only the directory of the second argument is used; the pieces are named after the third,
    // with numbers from .001.
    auto pieces = file_split_lines(dir / "list.txt", dir / "anything.tmp", "PARTS", c.lines, c.max_pieces);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      char ext[24];
      std::snprintf(ext, sizeof ext, ".%03zu", i + 1);
      EXPECT_EQ((*pieces)[i], dir / ("PARTS" + std::string(ext)));
      EXPECT_EQ(read_file((*pieces)[i]), c.pieces[i]) << "piece " << i + 1;
    }
  }
}

TEST(FileSplitLines, RefusalsAndAFailedPieceLeaveNoPieces) {
  TempDir dir;
  IoFailGuard guard;
  write_file(dir / "list.txt", numbered_lines(1, 600));
  EXPECT_FALSE(file_split_lines(dir / "missing", dir.path() + "/", "PARTS", 250, 998));
  EXPECT_FALSE(file_split_lines(dir / "list.txt", dir.path() + "/", "", 250, 998));
  EXPECT_FALSE(file_split_lines(dir / "list.txt", dir.path() + "/", "PARTS", 0, 998));

  // The second piece fails when the first is already complete with its 250 lines, so cleaning up
  // has to reach back to the finished ones.
  for (IoOp op : {IoOp::open, IoOp::write}) {
    SCOPED_TRACE(static_cast<int>(op));
    io_fail_clear();
    io_fail(op, "PARTS.002");
    EXPECT_FALSE(file_split_lines(dir / "list.txt", dir.path() + "/", "PARTS", 250, 998));
    EXPECT_FALSE(exists(dir / "PARTS.001"));
    EXPECT_FALSE(exists(dir / "PARTS.002"));
  }
}

// 10240 bytes by 4096 give two full pieces and one of 2048. By 5120 they divide evenly, and as
// with lines an empty third piece follows.
TEST(FileSplitBytes, PiecesOfAtMostSoManyBytes) {
  TempDir dir;
  std::string data = all_bytes(40);  // 10240 bytes
  write_file(dir / "blob", data);
  auto pieces = file_split_bytes(dir / "blob", dir.path() + "/", "BLOB", 4096, 10);
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces->size(), 3u);
  EXPECT_EQ(read_file((*pieces)[0]), data.substr(0, 4096));
  EXPECT_EQ(read_file((*pieces)[1]), data.substr(4096, 4096));
  EXPECT_EQ(read_file((*pieces)[2]), data.substr(8192));

  pieces = file_split_bytes(dir / "blob", dir.path() + "/", "EVEN", 5120, 10);
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces->size(), 3u);
  EXPECT_EQ(read_file((*pieces)[1]), data.substr(5120));
  EXPECT_EQ(read_file((*pieces)[2]), "");
}

// One open of a data file serves a checksum pass and two copies: each
// copy is the whole file from its start, wherever the stream's own
// reading stands, and it is the file that was opened even when another
// file has taken its name since.
TEST(FileCopy, OneOpenServesEveryCopyOfTheFileItOpened) {
  TempDir dir;
  const std::string data = all_bytes(300);
  write_file(dir / "IN.ZIP", data);
  FilePtr source = File::open(dir / "IN.ZIP", "rbn");
  ASSERT_TRUE(source);
  std::string head(1000, '\0');
  ASSERT_EQ(source->read(head.data(), head.size()), head.size());  // the stream stands inside the file
  write_file(dir / "other", "another file under the name");
  // The name now leads to another file, while the open stream still reads the old one. A copy that
  // opened the path again would bring the wrong contents.
  ASSERT_EQ(rename((dir / "other").c_str(), (dir / "IN.ZIP").c_str()), 0);

  ASSERT_EQ(file_copy_from(*source, dir / "AREA.ZIP"), 1);
  FilePtr made = File::open(dir / "HOLD.ZIP", "wbx");
  ASSERT_TRUE(made);
  // This form writes into a file the caller has opened, so the caller also closes it; the close
  // comes before the comparison because buffered bytes may reach the disk only then.
  ASSERT_EQ(file_copy_into(*source, *made), 1);
  ASSERT_TRUE(made->close());
  EXPECT_EQ(read_file(dir / "AREA.ZIP"), data);
  EXPECT_EQ(read_file(dir / "HOLD.ZIP"), data);
  // The stream reads on where it stood.
  std::string next(10, '\0');
  // The copies began at byte 0 yet left the stream's position alone: these are bytes 1000 to 1009,
  // with the values 232 to 241, since 1000 is 3 * 256 + 232.
  ASSERT_EQ(source->read(next.data(), next.size()), next.size());
  EXPECT_EQ(next, data.substr(1000, 10));
}


}  // namespace
}  // namespace tv
