// CRC.DAT: its bytes, add, find and purge, look-ups from memory that follow
// the file as other runs append, and two processes appending at once.
#include "processor/dup_history.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <numeric>

#include "lib/bytes.h"
#include "lib/environment.h"
#include "lib/fileio.h"
#include "tests/support/pcb_base_reader.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::FakeClock;
using test::HookRecorder;
using test::IoFailGuard;
using test::read_file;
using test::ScopedClock;
using test::TempDir;
using test::write_file;
using namespace std::string_literals;

// The header as the table gives it: "D200" and twelve zero bytes.
std::string header() { return std::string("D200") + std::string(12, '\0'); }

// One record: uint32 crc, int32 time, little-endian.
std::string record(uint32_t crc, int32_t time) {
  // record(7, 100) gives 07 00 00 00 64 00 00 00. A negative time keeps its two's complement bits
  // through the cast: -5 becomes FB FF FF FF.
  uint8_t b[8];
  put_u32(b, crc);
  put_u32(b + 4, static_cast<uint32_t>(time));
  return std::string(reinterpret_cast<char*>(b), 8);
}

TEST(CrcHistory, FirstLookUpCreatesTheFileAndAddsAppendRecords) {
  TempDir dir;
  crc_history h(dir / "CRC.DAT");
  // Finding nothing is `none`, not a failure, even when the look-up has to create the file first.
  EXPECT_EQ(crc_history_find(h, 0x12345678u, 0), lookup_status::none);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), header());
  EXPECT_EQ(crc_history_find(h, 0x12345678u, 0), lookup_status::none);

  EXPECT_EQ(crc_history_add(h, 0x12345678u, 915148800), 1);
  EXPECT_EQ(crc_history_add(h, 0xCBF43926u, -5), 1);
  EXPECT_EQ(read_file(dir / "CRC.DAT"),
            header() + "\x78\x56\x34\x12\x00\x10\x8C\x36"s + "\x26\x39\xF4\xCB\xFB\xFF\xFF\xFF"s);
  EXPECT_EQ(crc_history_find(h, 0x12345678u, 0), lookup_status::found);
  EXPECT_EQ(crc_history_find(h, 0xCBF43926u, -5), lookup_status::found);

  // A second run reads what the first one wrote.
  crc_history other(dir / "crc.dat");
  // The name is given in lower case here and still leads to the same CRC.DAT.
  EXPECT_EQ(crc_history_find(other, 0xCBF43926u, 0), lookup_status::found);
}

TEST(CrcHistory, AddCreatesTheFileAndZeroIsNeverRecordedNorFound) {
  TempDir dir;
  FakeClock fake(1000000000);
  ScopedClock scoped(fake);
  crc_history h(dir / "CRC.DAT");
  // A CRC of 0 is refused with 0, yet the call has already created the file with its header.
  EXPECT_EQ(crc_history_add(h, 0, 77), 0);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), header());  // created, nothing recorded
  EXPECT_EQ(crc_history_find(h, 0, 0), lookup_status::none);
  EXPECT_EQ(crc_history_add(h, 0xAu, 0), 1);  // time 0: now
  EXPECT_EQ(read_file(dir / "CRC.DAT"), header() + record(0xA, 1000000000));
  EXPECT_EQ(crc_history_find(h, 0xAu, 1000000000), lookup_status::found);
}

TEST(CrcHistory, FindWithATimeMatchesOnlyThatTime) {
  TempDir dir;
  write_file(dir / "CRC.DAT", header() + record(7, 100) + record(7, 300) + record(9, 200));
  crc_history h(dir / "CRC.DAT");
  // A look-up time of 0 matches any time. CRC 7 is held twice, and both times are found. {7, 200}
  // is not, although 200 occurs with CRC 9: the two values must match in one record.
  struct Case {
    uint32_t crc;
    int32_t time;
    lookup_status want;
  } cases[] = {
      {7, 0, lookup_status::found},   {7, 100, lookup_status::found}, {7, 300, lookup_status::found},
      {7, 200, lookup_status::none},  {9, 200, lookup_status::found}, {9, 100, lookup_status::none},
      {8, 0, lookup_status::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.crc) + "/" + std::to_string(c.time));
    EXPECT_EQ(crc_history_find(h, c.crc, c.time), c.want);
  }
}

TEST(CrcHistory, APartialLastRecordIsIgnoredAndCutOffBeforeTheNextAdd) {
  TempDir dir;
  HookRecorder hooks;
  // The file is 16 + 8 + 3 = 27 bytes long, so one whole record counts and 3 bytes are left over.
  // The add must cut back to 24 before it writes; appended at 27, its record and those after it
  // would be read out of step.
  write_file(dir / "CRC.DAT", header() + record(7, 100) + "\x09\x00\x00"s);
  crc_history h(dir / "CRC.DAT");
  EXPECT_EQ(crc_history_find(h, 7, 0), lookup_status::found);
  EXPECT_EQ(crc_history_add(h, 8, 200), 1);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), header() + record(7, 100) + record(8, 200));
  EXPECT_EQ(hooks.plain_lines.size(), 1u);
  // A new object has nothing in memory, so this answer shows what is really in the file.
  crc_history fresh(dir / "CRC.DAT");
  EXPECT_EQ(crc_history_find(fresh, 8, 200), lookup_status::found);

  // A file too short for its header gets one before the first record.
  write_file(dir / "CRC.DAT", "D2");
  crc_history empty(dir / "CRC.DAT");
  EXPECT_EQ(crc_history_find(empty, 8, 0), lookup_status::none);
  EXPECT_EQ(crc_history_add(empty, 8, 200), 1);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), header() + record(8, 200));
}

TEST(CrcHistory, AFileThatCannotBeReadFailsTheLookUp) {
  TempDir dir;
  IoFailGuard guard;
  write_file(dir / "CRC.DAT", header() + record(7, 100));
  crc_history h(dir / "CRC.DAT");
  io_fail(IoOp::open, "CRC.DAT");
  // An unreadable file gives `failed`, not `none`, so a caller can tell "not recorded" from "not
  // known".
  EXPECT_EQ(crc_history_find(h, 7, 0), lookup_status::failed);
  EXPECT_EQ(crc_history_add(h, 8, 1), 0);
  io_fail_clear();
  io_fail(IoOp::read, "CRC.DAT");
  EXPECT_EQ(crc_history_find(h, 7, 0), lookup_status::failed);
  io_fail_clear();
  // The failure is not remembered: the same object answers again once reading works.
  EXPECT_EQ(crc_history_find(h, 7, 0), lookup_status::found);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), header() + record(7, 100));

  crc_history none(dir / "NEW.DAT");
  io_fail(IoOp::rename, "NEW.DAT");  // the new file cannot take its name
  EXPECT_EQ(crc_history_create(none), 0);
  EXPECT_FALSE(test::exists(dir / "NEW.DAT"));
}

TEST(CrcHistory, PurgeKeepsOnlyRecordsLaterThanTheCutoff) {
  TempDir dir;
  const int32_t t = 1000;
  // With the cutoff at 1000, the times 1001 and 2000000000 stay. The record at exactly 1000 goes,
  // as do 995 and -7, and the two stray bytes at the end are not copied.
  write_file(dir / "CRC.DAT", header() + record(1, t + 1) + record(2, t) + record(3, t - 5) + record(4, -7) +
                                  record(5, 2000000000) + "\x01\x02");
  crc_history h(dir / "CRC.DAT");
  EXPECT_EQ(crc_history_find(h, 2, 0), lookup_status::found);
  EXPECT_EQ(crc_history_purge(h, 0), 0);
  EXPECT_EQ(crc_history_purge(h, t), 1);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), header() + record(1, t + 1) + record(5, 2000000000));
  // The object had this record in memory before the purge, so its memory must follow the new file.
  EXPECT_EQ(crc_history_find(h, 2, 0), lookup_status::none);
  EXPECT_EQ(crc_history_find(h, 1, t + 1), lookup_status::found);

  // A negative cutoff keeps the negative times above it.
  write_file(dir / "CRC.DAT", header() + record(4, -7) + record(6, -9));
  EXPECT_EQ(crc_history_purge(h, -8), 1);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), header() + record(4, -7));

  crc_history missing(dir / "NONE.DAT");
  // Purging a file that does not exist succeeds and leaves one with a header and no records.
  EXPECT_EQ(crc_history_purge(missing, t), 1);
  EXPECT_EQ(read_file(dir / "NONE.DAT"), header());

  // A purge whose new file cannot take the name leaves CRC.DAT as it was.
  IoFailGuard guard;
  io_fail(IoOp::rename, "CRC.DAT");
  EXPECT_EQ(crc_history_purge(h, -8), 0);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), header() + record(4, -7));
}

TEST(CrcHistory, LookUpsComeFromMemoryAndReadOnlyWhatOthersAppended) {
  TempDir dir;
  IoFailGuard guard;
  const uint32_t count = 100000;
  std::string bytes = header();
  bytes.reserve(16 + 8 * count);
  // The product wraps at 32 bits and spreads the CRCs over the whole range; it is worked out
  // before the | 1, which keeps a CRC from being 0. Record i has time i, so the look-ups below can
  // name an exact pair.
  for (uint32_t i = 1; i <= count; ++i) bytes += record(i * 2654435761u | 1, static_cast<int32_t>(i));
  write_file(dir / "CRC.DAT", bytes);

  crc_history h(dir / "CRC.DAT");
  EXPECT_EQ(crc_history_find(h, 1 * 2654435761u | 1, 0), lookup_status::found);
  EXPECT_EQ(h.reads(), 1u);
  // The 16 header bytes are not in this count: 100000 records make 800000.
  EXPECT_EQ(h.bytes_read(), 8 * count);
  // With reading impossible, the answers still come.
  io_fail(IoOp::read, "CRC.DAT");
  for (uint32_t i = 0; i < 1000; ++i) {
    // Steps of 97 spread the samples over the file, from record 1 to record 999 * 97 + 1 = 96904,
    // still within the 100000. No record has time -1, so the second look-up must fail on the time
    // although the CRC is there.
    uint32_t n = i * 97 + 1;
    ASSERT_EQ(crc_history_find(h, n * 2654435761u | 1, static_cast<int32_t>(n)), lookup_status::found) << n;
    ASSERT_EQ(crc_history_find(h, n * 2654435761u | 1, -1), lookup_status::none) << n;
  }
  io_fail_clear();
  EXPECT_EQ(h.reads(), 1u);

  // This run's own add is known without a read.
  EXPECT_EQ(crc_history_add(h, 0xC0FFEEu, 5), 1);
  EXPECT_EQ(crc_history_find(h, 0xC0FFEEu, 0), lookup_status::found);
  EXPECT_EQ(h.reads(), 1u);

  // Another run appends: only its record is read, once.
  crc_history other(dir / "CRC.DAT");
  EXPECT_EQ(crc_history_add(other, 0xBEEFu, 6), 1);
  EXPECT_EQ(crc_history_find(h, 0xBEEFu, 6), lookup_status::found);
  EXPECT_EQ(crc_history_find(h, 0xBEEFu, 0), lookup_status::found);
  EXPECT_EQ(h.reads(), 2u);
  // Just the other run's 8 bytes were added. The record that h appended itself lies before them
  // and was not read back.
  EXPECT_EQ(h.bytes_read(), 8 * count + 8);

  // Another run replaced the file: it is read whole again.
  EXPECT_EQ(crc_history_purge(other, 50000), 1);
  EXPECT_EQ(crc_history_find(h, 0xC0FFEEu, 0), lookup_status::none);
  EXPECT_EQ(crc_history_find(h, 50001u * 2654435761u | 1, 0), lookup_status::found);
  EXPECT_EQ(h.reads(), 3u);
}

// CRC.DAT's lock held by another process past the wait that the shared
// opens keep: the add is refused (EWOULDBLOCK) within that wait, through
// the clock, and nothing is written.
TEST(CrcHistory, AnAddWaitsForAHeldLockNoLongerThanTheOpensWait) {
  TempDir dir;
  FakeClock fake;
  ScopedClock scoped(fake);
  crc_history h(dir / "CRC.DAT");
  // This add creates the file, so that there is one to lock and contents to compare with.
  ASSERT_EQ(crc_history_add(h, 0x11111111u, 1), 1);
  const std::string before = read_file(dir / "CRC.DAT");
  test::LockHolder holder(dir / "CRC.DAT", lock_byte_update, 1);
  ASSERT_TRUE(holder.locked());
  // Cleared so that the value checked below must come from the refused add.
  errno = 0;
  EXPECT_EQ(crc_history_add(h, 0x22222222u, 2), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  // The sleeps asked of the fake clock must add up to exactly the wait of the shared opens,
  // neither less nor more.
  EXPECT_EQ(std::accumulate(fake.sleeps().begin(), fake.sleeps().end(), 0u), share_wait_ms);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), before);
  holder.release();
  EXPECT_EQ(crc_history_add(h, 0x22222222u, 2), 1);
  EXPECT_EQ(read_file(dir / "CRC.DAT"), before + record(0x22222222u, 2));
}

TEST(CrcHistory, TwoProcessesAppendingAtOnceLoseNoRecord) {
  TempDir dir;
  crc_history h(dir / "CRC.DAT");
  // The file exists before the fork, so the children compete in appending and not in creating it.
  ASSERT_EQ(crc_history_create(h), 1);
  const uint32_t per_child = 3000;
  pid_t children[2];
  for (uint32_t c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      crc_history mine(dir / "CRC.DAT");
      int ok = 1;
      for (uint32_t i = 1; i <= per_child; ++i) {
        // The child's number fills the top byte and i the rest: 0x01000001 and 0x02000001 are the
        // first CRCs. As 3000 fits in 24 bits, the two ranges cannot meet. One failed add or
        // look-up turns `ok` to 0 for good.
        ok &= crc_history_add(mine, (c + 1) << 24 | i, static_cast<int32_t>(i));
        // Look-ups between the adds read the other's records as they come.
        if (i % 100 == 0) ok &= crc_history_find(mine, (c + 1) << 24 | i, 0) == lookup_status::found;
      }
      // _exit ends the child here, without the parent's exit handlers and destructors; a child
      // that returned would go on with the test as a second parent.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string bytes = read_file(dir / "CRC.DAT");
  // 16 + 8 * 6000 = 48016 bytes. Had one child written over the other's record, the file would be
  // shorter.
  ASSERT_EQ(bytes.size(), 16 + 8 * 2 * per_child);
  // h was made before the fork and has added nothing itself, so it must pick up the children's
  // records from the file.
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t i = 1; i <= per_child; ++i)
      ASSERT_EQ(crc_history_find(h, (c + 1) << 24 | i, static_cast<int32_t>(i)), lookup_status::found) << c << " " << i;
}

}  // namespace
}  // namespace tv
