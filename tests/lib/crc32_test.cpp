// CRC-32 of texts, blocks and files, checked against known vectors, zlib
// and the byte-at-a-time table form.
#include "lib/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::IoFailGuard;
using test::TempDir;
using test::write_file;

uint32_t reference_crc(const std::string& data) { return crc32_block_bytewise(data.data(), data.size()); }

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

TEST(Crc32, KnownVectors) {
  struct Case {
    std::string text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(1, '\0'), 0xD202EF8Du},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(crc32_block(c.text), c.crc);
    EXPECT_EQ(reference_crc(c.text), c.crc);
  }
}

TEST(Crc32, BlocksMatchTheTableAndChainAcrossPieces) {
  std::string data = random_bytes(100000, 7);
  EXPECT_EQ(crc32_block(data.data(), data.size()), reference_crc(data));
  uint32_t crc = 0;
  for (size_t pos = 0; pos < data.size(); pos += 777) {
    size_t n = std::min<size_t>(777, data.size() - pos);
    crc = crc32_update(crc, data.data() + pos, n);
  }
  EXPECT_EQ(crc, reference_crc(data));
}

uint32_t zlib_crc(const char* data, size_t n) {
  return static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n)));
}

// Every length from 0 to 4,100 from every start within a 16-byte line,
// so each of the fast code's head, body and tail paths meets zlib's value.
TEST(Crc32, MatchesZlibOverEveryLengthAndStart) {
  std::string data = random_bytes(4100 + 16, 3);
  for (size_t start = 0; start < 16; ++start) {
    for (size_t n = 0; n <= 4100; ++n) {
      const char* p = data.data() + start;
      ASSERT_EQ(crc32_block(p, n), zlib_crc(p, n)) << "start " << start << " length " << n;
    }
  }
  // Chained from a value that is not 0, split at an odd place.
  uint32_t head = crc32_block(data.data() + 1, 1001);
  EXPECT_EQ(crc32_update(head, data.data() + 1002, 3001), zlib_crc(data.data() + 1, 4002));
  EXPECT_EQ(crc32_update(head, data.data(), 0), head);
}

TEST(Crc32, HexIsEightUpperCaseDigits) {
  EXPECT_EQ(crc32_hex(0), "00000000");
  EXPECT_EQ(crc32_hex(0xABCu), "00000ABC");
  EXPECT_EQ(crc32_hex(0xCBF43926u), "CBF43926");
  EXPECT_EQ(crc32_hex(0xFFFFFFFFu), "FFFFFFFF");
}

TEST(Crc32File, LargeFileReadInPieces) {
  TempDir dir;
  // Several MiB and an odd tail, so the reads end inside a buffer.
  std::string data = random_bytes((5u << 20) + 12345, 11);
  write_file(dir / "big.zip", data);
  uint32_t crc = 0;
  int64_t length = 0;
  ASSERT_EQ(crc32_file(dir / "big.zip", crc, length), 1);
  EXPECT_EQ(length, static_cast<int64_t>(data.size()));
  EXPECT_EQ(crc, reference_crc(data));
}

TEST(Crc32File, EmptyMissingAndUnreadableFiles) {
  TempDir dir;
  IoFailGuard guard;
  write_file(dir / "empty", "");
  uint32_t crc = 0x1234;
  int64_t length = 99;
  EXPECT_EQ(crc32_file(dir / "empty", crc, length), 1);
  EXPECT_EQ(crc, 0u);
  EXPECT_EQ(length, 0);

  crc = 0x1234;
  length = 99;
  EXPECT_EQ(crc32_file(dir / "missing", crc, length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(crc, 0x1234u);  // untouched

  write_file(dir / "bad.zip", "data");
  io_fail(IoOp::read, "bad.zip");
  EXPECT_EQ(crc32_file(dir / "bad.zip", crc, length), 0);
  EXPECT_EQ(length, -1);
}

}  // namespace
}  // namespace tv
