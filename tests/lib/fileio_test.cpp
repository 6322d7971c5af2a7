// Streams in DOS modes, regular files only, DOS sharing on
// open-file-description locks, the renames, and the failure seam.
#include "lib/fileio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::IoFailGuard;
using test::read_file;
using test::TempDir;
using test::write_file;

std::string read_all(File& f) {
  std::string out;
  char buf[7];  // small, so that reads cross the buffer in odd places
  size_t n;
  while ((n = f.read(buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

TEST(FileText, WritesCrLfAndReadsLfCrLfAndCtrlZ) {
  TempDir dir;
  auto w = File::open(dir / "t.txt", "wt");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->puts("one\ntwo\n"));
  EXPECT_TRUE(w->close());
  EXPECT_EQ(read_file(dir / "t.txt"), "one\r\ntwo\r\n");

  write_file(dir / "in.txt", "a\r\nb\nc\rd\r\n\x1a" "after");
  auto r = File::open(dir / "in.txt", "rt");
  ASSERT_TRUE(r);
  EXPECT_EQ(read_all(*r), "a\nb\nc\rd\n");
  EXPECT_TRUE(r->eof());

  auto b = File::open(dir / "in.txt", "rb");
  EXPECT_EQ(read_all(*b), "a\r\nb\nc\rd\r\n\x1a" "after");
}

TEST(FileText, GetsReadsLinesInPiecesLikeFgets) {
  TempDir dir;
  write_file(dir / "l.txt", "first line\r\nx\r\nlast");
  auto f = File::open(dir / "l.txt", "rt");
  std::string line;
  ASSERT_TRUE(f->gets(line, 5));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(f->gets(line));
  EXPECT_EQ(line, " line\n");
  ASSERT_TRUE(f->gets(line));
  EXPECT_EQ(line, "x\n");
  ASSERT_TRUE(f->gets(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(f->gets(line));
}

TEST(FileText, AppendDropsAFinalCtrlZ) {
  TempDir dir;
  write_file(dir / "log", "old\r\n\x1a");
  auto f = File::open(dir / "log", "at");
  ASSERT_TRUE(f);
  f->puts("new\n");
  ASSERT_TRUE(f->close());
  EXPECT_EQ(read_file(dir / "log"), "old\r\nnew\r\n");
}

TEST(FileBinary, UpdateInPlaceMixesReadsSeeksAndWrites) {
  TempDir dir;
  write_file(dir / "r.dat", "0123456789");
  auto f = File::open(dir / "r.dat", "r+b");
  ASSERT_TRUE(f);
  char buf[3];
  ASSERT_TRUE(f->read_exact(buf, 3));
  EXPECT_EQ(f->tell(), 3);
  EXPECT_TRUE(f->write("ab", 2));
  EXPECT_EQ(f->tell(), 5);
  ASSERT_TRUE(f->read_exact(buf, 1));
  EXPECT_EQ(buf[0], '5');
  ASSERT_TRUE(f->seek(-1, SEEK_END));
  EXPECT_TRUE(f->write("Z", 1));
  EXPECT_EQ(f->size(), 10);
  EXPECT_TRUE(f->close());
  EXPECT_EQ(read_file(dir / "r.dat"), "012ab5678Z");
}

// Seeks inside what a read has buffered are served from it, and every
// read still gives the bytes at its place: back and forth inside the
// buffer, across its end, after a write through the same stream.
TEST(FileBinary, SeeksInsideAndOutsideTheReadBufferReadTheRightBytes) {
  TempDir dir;
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  write_file(dir / "r.dat", bytes);
  auto f = File::open(dir / "r.dat", "r+b");
  ASSERT_TRUE(f);
  char first[4];
  ASSERT_TRUE(f->read_exact(first, 4));  // the buffer now holds the start of the file
  const int64_t places[] = {1000, 5, 0, 65538, 65532, 65535, 65536, 70000, 12, 65550, 199996};
  for (int64_t at : places) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(f->seek(at));
    EXPECT_EQ(f->tell(), at);
    char got[4];
    ASSERT_TRUE(f->read_exact(got, 4));
    EXPECT_EQ(std::string(got, 4), bytes.substr(static_cast<size_t>(at), 4));
    EXPECT_EQ(f->tell(), at + 4);
  }
  // A write lands where the stream stands, and a seek back reads it.
  ASSERT_TRUE(f->seek(100));
  char got[4];
  ASSERT_TRUE(f->read_exact(got, 4));
  ASSERT_TRUE(f->seek(100));
  ASSERT_TRUE(f->write("WXYZ", 4));
  ASSERT_TRUE(f->seek(98));
  ASSERT_TRUE(f->read_exact(got, 4));
  EXPECT_EQ(std::string(got, 4), bytes.substr(98, 2) + "WX");
  EXPECT_TRUE(f->close());
  bytes.replace(100, 4, "WXYZ");
  EXPECT_EQ(read_file(dir / "r.dat"), bytes);
}

TEST(FileOpen, ModesCreateTruncateAndRefuse) {
  TempDir dir;
  EXPECT_FALSE(File::open(dir / "none", "rb"));
  EXPECT_FALSE(File::open(dir / "none", "r+b"));
  EXPECT_FALSE(File::open(dir / "x", "q"));
  write_file(dir / "w", "old contents");
  auto f = File::open(dir / "w", "wb");
  ASSERT_TRUE(f);
  f->close();
  EXPECT_EQ(read_file(dir / "w"), "");
  EXPECT_TRUE(File::open(dir / "new", "wxb"));
  EXPECT_FALSE(File::open(dir / "new", "wxb"));  // exclusive: it exists now
}

// Only a regular file opens, in every mode, and the open of a FIFO never
// waits for a writer or a reader.
TEST(FileOpen, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  test::make_dirs(dir / "a-directory");
  ASSERT_EQ(mkfifo((dir / "a-fifo").c_str(), 0600), 0);
  alarm(20);  // a blocking open would hang here: end the test instead
  struct Case {
    const char* name;
    int err;
  } cases[] = {{"a-directory", EISDIR}, {"a-fifo", ENXIO}};
  for (const Case& c : cases) {
    for (const char* mode : {"rb", "rt", "r+b", "wb", "ab", "at"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      errno = 0;
      EXPECT_FALSE(File::open(dir / c.name, mode));
      EXPECT_EQ(errno, c.err);
    }
    EXPECT_FALSE(file_read_whole(dir / c.name));
  }
  alarm(0);
  struct stat st;
  ASSERT_EQ(stat((dir / "a-fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  write_file(dir / "TV_SM.HLP", std::string(70000, 'm') + "\r\n");
  EXPECT_EQ(file_read_whole(dir / "tv_sm.hlp"), std::string(70000, 'm') + "\r\n");
  EXPECT_FALSE(file_read_whole(dir / "TV_SM.HLP", 1000));  // larger than asked for
  EXPECT_FALSE(file_read_whole(dir / "missing"));
  // A descriptor from open_regular keeps O_NONBLOCK, which a regular
  // file's reads do not heed: the whole file is read.
  int fd = open_regular(dir / "TV_SM.HLP", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  std::string bytes(80000, '\0');
  EXPECT_EQ(read(fd, bytes.data(), bytes.size()), 70002);
  close(fd);
}

// A symbolic link at the path's last component: every mode that writes
// refuses it, so nothing is written through it and the file it points to
// keeps its bytes and mode; "n" refuses it for reading too. A plain read
// follows it, and a link among the directories above is followed always.
TEST(FileOpen, WritersNeverOpenALink) {
  TempDir dir, outside;
  write_file(outside / "target", "outside");
  ASSERT_EQ(chmod((outside / "target").c_str(), 0600), 0);
  ASSERT_EQ(symlink((outside / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink((outside / "none").c_str(), (dir / "dangling").c_str()), 0);
  for (const char* name : {"link", "dangling"}) {
    for (const char* mode : {"wb", "wt", "wbx", "ab", "at", "r+b", "a+b", "rbn", "rtn"}) {
      SCOPED_TRACE(std::string(name) + " " + mode);
      errno = 0;
      EXPECT_FALSE(File::open(dir / name, mode));
      EXPECT_TRUE(errno == ELOOP || errno == EEXIST) << errno;
    }
  }
  EXPECT_EQ(read_file(outside / "target"), "outside");
  EXPECT_FALSE(test::exists(outside / "none"));
  struct stat st;
  ASSERT_EQ(stat((outside / "target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  FilePtr plain = File::open(dir / "link", "rb");
  ASSERT_TRUE(plain);
  char buf[16] = {};
  EXPECT_EQ(plain->read(buf, sizeof buf), 7u);
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "via").c_str()), 0);
  FilePtr through_dir = File::open(dir / "via/target", "r+b");
  EXPECT_TRUE(through_dir);
}

// DOS sharing, as seen by a second open while a first one is held. Open
// file descriptions conflict even within one process, so one process shows it.
TEST(FileSharing, DenyWriteAndDenyNoneAsOnDos) {
  struct Case {
    const char* held_mode;
    int held_share;
    const char* mode;
    int share;
    bool opens;
  } cases[] = {
      {"rb", share_deny_write, "rb", share_deny_none, true},   // readers get through
      {"rb", share_deny_write, "rb", share_deny_write, true},
      {"rb", share_deny_write, "r+b", share_deny_none, false},  // no writer while deny-write is held
      {"rb", share_deny_write, "wb", share_deny_none, false},
      {"rb", share_deny_write, "ab", share_compat, false},
      {"at", share_deny_write, "at", share_deny_write, false},  // a second log writer
      {"at", share_deny_write, "rt", share_deny_none, true},
      {"r+b", share_deny_none, "r+b", share_deny_none, true},  // deny-none with deny-none
      {"r+b", share_deny_none, "rb", share_deny_write, false},  // deny-write while somebody writes
      {"rb", share_deny_none, "rb", share_deny_write, true},
      {"rb", share_deny_none, "r+b", share_deny_write, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.held_mode) + "/" + std::to_string(c.held_share) + " then " + c.mode + "/" +
                 std::to_string(c.share));
    TempDir dir;
    write_file(dir / "shared.dat", "precious");
    auto held = File::open(dir / "shared.dat", c.held_mode, c.held_share);
    ASSERT_TRUE(held);
    auto second = File::open(dir / "shared.dat", c.mode, c.share);
    EXPECT_EQ(static_cast<bool>(second), c.opens);
    second.reset();
    held.reset();
    // A refused "w" never truncated the file.
    EXPECT_EQ(read_file(dir / "shared.dat"), "precious");
  }
}

TEST(FileSharing, ClosingReleases) {
  TempDir dir;
  write_file(dir / "f", "x");
  auto held = File::open(dir / "f", "rb", share_deny_write);
  EXPECT_FALSE(File::open(dir / "f", "r+b", share_deny_none));
  held->close();
  EXPECT_TRUE(File::open(dir / "f", "r+b", share_deny_none));
}

TEST(FileLocks, RecordLocksDoNotMeetTheSharingBytes) {
  TempDir dir;
  write_file(dir / "f", std::string(100, 'x'));
  auto a = File::open(dir / "f", "r+b", share_deny_none);
  auto b = File::open(dir / "f", "r+b", share_deny_none);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->lock(0, 64, true, false));
  EXPECT_FALSE(b->lock(0, 1, true, false));
  EXPECT_TRUE(b->lock(64, 64, true, false));
  EXPECT_TRUE(a->lock(lock_byte_update, 1, true, false));
  EXPECT_FALSE(b->lock(lock_byte_update, 1, true, false));
  EXPECT_TRUE(a->unlock(lock_byte_update, 1));
  EXPECT_TRUE(b->lock(lock_byte_update, 1, true, true));
}

TEST(FailureSeam, FailsTheNamedPathOnly) {
  IoFailGuard guard;
  TempDir dir;
  write_file(dir / "AREAS.DAT", "data");
  write_file(dir / "NODES.DAT", "data");

  io_fail(IoOp::open, "areas.dat");  // a bare name matches without regard to case
  EXPECT_FALSE(File::open(dir / "AREAS.DAT", "rb"));
  EXPECT_TRUE(File::open(dir / "NODES.DAT", "rb"));

  io_fail(IoOp::write, dir / "NODES.DAT");  // a path matches that path
  auto w = File::open(dir / "NODES.DAT", "r+b");
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->write("x", 1));
  EXPECT_FALSE(w->close());
  EXPECT_EQ(read_file(dir / "NODES.DAT"), "data");

  io_fail(IoOp::close, "c.txt");
  auto c = File::open(dir / "c.txt", "wt");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->puts("text\n"));
  EXPECT_FALSE(c->close());

  io_fail(IoOp::flush, "d.txt");
  auto d = File::open(dir / "d.txt", "wt");
  EXPECT_FALSE(d->flush());

  io_fail(IoOp::read, "r.txt");
  write_file(dir / "r.txt", "abc");
  auto r = File::open(dir / "r.txt", "rb");
  char buf[3];
  EXPECT_EQ(r->read(buf, 3), 0u);
  EXPECT_TRUE(r->error());

  io_fail(IoOp::rename, "AREAS.DAT");
  EXPECT_FALSE(file_rename(dir / "NODES.DAT", dir / "AREAS.DAT"));
  EXPECT_EQ(read_file(dir / "AREAS.DAT"), "data");
  EXPECT_TRUE(test::exists(dir / "NODES.DAT"));

  // A pattern names every temporary file, and only those.
  io_fail(IoOp::open, "$qmz*.$$$");
  EXPECT_FALSE(File::open(dir / "$QMZ17.$$$", "wb"));
  EXPECT_TRUE(File::open(dir / "QMZ17.$$$", "wb"));
  EXPECT_TRUE(File::open(dir / "$QMZ17.TXT", "wb"));
}

TEST(Rename, NoReplaceRefusesAnExistingTarget) {
  TempDir dir;
  write_file(dir / "a", "A");
  write_file(dir / "b", "B");
  EXPECT_FALSE(file_rename_no_replace(dir / "a", dir / "b"));
  EXPECT_EQ(read_file(dir / "b"), "B");
  EXPECT_TRUE(file_rename_no_replace(dir / "a", dir / "c"));
  EXPECT_EQ(read_file(dir / "c"), "A");
  EXPECT_FALSE(test::exists(dir / "a"));
  EXPECT_TRUE(file_rename(dir / "c", dir / "b"));
  EXPECT_EQ(read_file(dir / "b"), "A");
}

TEST(FileCreateExclusive, NewFilesAreOwnerOnly) {
  TempDir dir;
  ASSERT_TRUE(file_create_exclusive(dir / "secret"));
  EXPECT_FALSE(file_create_exclusive(dir / "secret"));
  struct stat st;
  ASSERT_EQ(stat((dir / "secret").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tv
