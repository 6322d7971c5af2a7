// CRC-32 through ISA-L's reflected gzip CRC, which computes the standard
// table's CRC with carry-less multiplication at the speed of memory.
#include "lib/crc32.h"

#include <isa-l/crc.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "lib/fileio.h"

namespace tv {

uint32_t crc32_update(uint32_t crc, const void* data, size_t length) {
  // The gzip CRC inverts before and after, as zlib's crc32 does, so values
  // chain the same way; no bytes leave the CRC as it is.
  if (length == 0) return crc;
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), length);
}

uint32_t crc32_block(const void* data, size_t length) { return crc32_update(0, data, length); }

uint32_t crc32_block_bytewise(const void* data, size_t length) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

int crc32_file(std::string_view path, uint32_t& crc, int64_t& length) {
  length = 0;
  FilePtr f = File::open(path, "rb");
  if (!f) return 0;
  return crc32_stream(*f, crc, length);
}

int crc32_stream(File& f, uint32_t& crc, int64_t& length) {
  length = 0;
  if (!f.seek(0)) {
    length = -1;
    return 0;
  }
  // Not cleared first: the reads fill what is taken of it.
  constexpr size_t block = 1 << 20;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[block]);
  uint32_t c = 0;
  int64_t total = 0;
  size_t n;
  while ((n = f.read(buf.get(), block)) > 0) {
    c = crc32_update(c, buf.get(), n);
    total += static_cast<int64_t>(n);
  }
  bool failed = f.error();
  crc = c;
  length = failed ? -1 : total;
  return failed ? 0 : 1;
}

std::string crc32_hex(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

}  // namespace tv
