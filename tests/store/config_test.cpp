// The configuration file: default image, reading, writing back in place.
#include "store/config.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::IoFailGuard;
using test::read_file;
using test::TempDir;
using test::write_file;

// The file a new configuration gets, byte by byte from the table of
// offsets and defaults; every byte not named is zero.
std::string golden_default_file() {
  std::string f(2624, '\0');
  auto text = [&](size_t off, const char* s) { f.replace(off, std::string(s).size(), s); };
  text(0, "C200");      // signature, char[6]
  f[14] = 1;            // main_address_set
  f[797] = '\xFC';      // average_cps 2300 = 0x08FC
  f[798] = '\x08';
  f[799] = '\x9A';      // cost_per_minute 0.15, IEEE single
  f[800] = '\x99';
  f[801] = '\x19';
  f[802] = '\x3E';
  f[824] = 1;           // check_crc
  f[832] = '\xF0';      // swap_mode 240, none
  text(1024 + 0, "TOLVAN");   // aliases, char[11] each
  text(1024 + 11, "ALLFIX");
  text(1024 + 22, "RAID");
  text(1024 + 33, "FILEMGR");
  text(1024 + 44, "SEAL");
  return f;  // the archiver block is all zero
}

TEST(ConfigFile, CreateWritesTheDefaultImage) {
  TempDir dir;
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_defaults()));
  EXPECT_EQ(read_file(dir / "TOLVAN.CFG"), golden_default_file());
}

TEST(ConfigFile, AccessorsSitAtTheirOffsets) {
  configuration c;
  c.config.set_main_zone(2);
  c.config.set_main_net(201);
  c.config.set_total_bytes(0x11223344);
  c.config.set_gmt_offset(-5);
  c.config.set_inbound_dir("C:\\FD\\IN\\");
  c.config.set_work_dir(std::string(100, 'w'));  // cut to 70 characters and a NUL
  c.archivers.set_dos_command(8, "ZOO x @ARC@");
  c.archivers.set_os2_command(0, "ARC2 e @ARC@");
  c.archivers.set_dos_in_window(8, 1);
  c.archivers.set_os2_in_window(0, 1);
  const auto& r = c.config.raw;
  EXPECT_EQ(r[6], 2);
  EXPECT_EQ(r[8] | r[9] << 8, 201);
  EXPECT_EQ(r[805], 0x44);
  EXPECT_EQ(r[808], 0x11);
  EXPECT_EQ(r[803], 0xFB);
  EXPECT_EQ(r[804], 0xFF);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[86])), "C:\\FD\\IN\\");
  EXPECT_EQ(c.config.work_dir().size(), 70u);
  EXPECT_EQ(r[833 + 70], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.archivers.raw[71 * 8])), "ZOO x @ARC@");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.archivers.raw[639])), "ARC2 e @ARC@");
  EXPECT_EQ(c.archivers.raw[1278 + 8], 1);
  EXPECT_EQ(c.archivers.raw[1287], 1);
}

// An index outside an array reads empty and writes nothing: index 9 of the
// DOS lines would be the first OS/2 line, index 9 of the DOS window bytes
// the first OS/2 byte, index 5 of the aliases the unused tail.
TEST(ConfigFile, ArrayIndexOutsideItsSetTouchesNothing) {
  configuration c;
  c.aliases.raw.fill(0x41);
  c.archivers.raw.fill(0x41);
  const configuration before = c;
  for (int i : {-1, 9, 10, 1000, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(c.archivers.set_dos_command(i, "ZIP"));
    EXPECT_FALSE(c.archivers.set_os2_command(i, "ZIP"));
    EXPECT_FALSE(c.archivers.set_dos_in_window(i, 1));
    EXPECT_FALSE(c.archivers.set_os2_in_window(i, 1));
    EXPECT_EQ(c.archivers.dos_command(i), "");
    EXPECT_EQ(c.archivers.os2_command(i), "");
    EXPECT_EQ(c.archivers.dos_in_window(i), 0);
    EXPECT_EQ(c.archivers.os2_in_window(i), 0);
  }
  for (int i : {-1, 5, 6}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(c.aliases.set_alias(i, "FILEFIX"));
    EXPECT_EQ(c.aliases.alias(i), "");
  }
  EXPECT_EQ(c.archivers.raw, before.archivers.raw);
  EXPECT_EQ(c.aliases.raw, before.aliases.raw);
  // The last element of each set is still within reach.
  EXPECT_TRUE(c.archivers.set_dos_command(8, "ZOO"));
  EXPECT_TRUE(c.archivers.set_os2_in_window(8, 1));
  EXPECT_TRUE(c.aliases.set_alias(4, "FILEFIX"));
  EXPECT_EQ(c.archivers.os2_command(0), std::string(71, 'A'));
  EXPECT_EQ(c.archivers.raw[1295], 1);
  EXPECT_EQ(c.aliases.raw[55], 0x41);
}

TEST(ConfigFile, TextFieldWithoutNulIsReadWithinItsWidth) {
  configuration c;
  std::fill(c.config.raw.begin() + 86, c.config.raw.begin() + 86 + 71, 'x');
  EXPECT_EQ(c.config.inbound_dir(), std::string(71, 'x'));
}

TEST(ConfigFile, ShortFileAndForeignSignatureLoad) {
  TempDir dir;
  std::string image = golden_default_file();
  image.replace(0, 4, "XXXX");
  write_file(dir / "short.cfg", image.substr(0, 1024));
  configuration c;
  ASSERT_TRUE(config_read(dir / "short.cfg", c));
  EXPECT_EQ(c.config.signature(), "XXXX");
  EXPECT_EQ(c.config.average_cps(), 2300);
  EXPECT_EQ(c.aliases.raw, alias_block{}.raw);
  EXPECT_EQ(c.archivers.raw, archiver_block{}.raw);
  EXPECT_FALSE(config_read(dir / "missing.cfg", c));
}

TEST(ConfigFile, WriteBackKeepsUnknownBytes) {
  TempDir dir;
  std::string image = golden_default_file();
  image[905] = '\x5A';          // unused bytes of the settings block
  image[1024 + 60] = '\x11';    // and of the alias block
  image[1088 + 1500] = '\x22';  // and of the archiver block
  write_file(dir / "TOLVAN.CFG", image + "trailer");
  configuration c;
  ASSERT_TRUE(config_read(dir / "TOLVAN.CFG", c));
  ASSERT_TRUE(config_write(dir / "TOLVAN.CFG", c));
  EXPECT_EQ(read_file(dir / "TOLVAN.CFG"), image + "trailer");  // in place, never truncated
}

TEST(ConfigFile, TotalBytesAloneIsWrittenBack) {
  TempDir dir;
  std::string image = golden_default_file();
  write_file(dir / "TOLVAN.CFG", image);
  ASSERT_TRUE(config_write_total_bytes(dir / "TOLVAN.CFG", 0x01020304));
  image[805] = 4;
  image[806] = 3;
  image[807] = 2;
  image[808] = 1;
  EXPECT_EQ(read_file(dir / "TOLVAN.CFG"), image);
}

TEST(ConfigFile, FailuresAreReported) {
  IoFailGuard guard;
  TempDir dir;
  write_file(dir / "TOLVAN.CFG", golden_default_file());
  io_fail(IoOp::write, "TOLVAN.CFG");
  EXPECT_FALSE(config_write(dir / "TOLVAN.CFG", config_defaults()));
  EXPECT_FALSE(config_write_total_bytes(dir / "TOLVAN.CFG", 1));
  io_fail(IoOp::close, "NEW.CFG");
  EXPECT_FALSE(config_create(dir / "NEW.CFG", config_defaults()));
  io_fail(IoOp::open, "TOLVAN.CFG");
  configuration c;
  EXPECT_FALSE(config_read(dir / "TOLVAN.CFG", c));
  EXPECT_EQ(read_file(dir / "TOLVAN.CFG"), golden_default_file());

  // A read error is no short file: the blocks in memory stay as they were.
  io_fail_clear();
  io_fail(IoOp::read, "TOLVAN.CFG");
  c.config.set_main_net(999);
  EXPECT_FALSE(config_read(dir / "TOLVAN.CFG", c));
  EXPECT_EQ(c.config.main_net(), 999);
}

}  // namespace
}  // namespace tv
