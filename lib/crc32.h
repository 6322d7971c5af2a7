// CRC-32 (ISO 3309 / IEEE 802.3, as zlib computes it) of memory and files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// CRC-32 of `length` bytes: "123456789" gives 0xCBF43926, no bytes give 0.
uint32_t crc32_block(const void* data, size_t length);
inline uint32_t crc32_block(std::string_view text) { return crc32_block(text.data(), text.size()); }

// Continues a CRC-32 over more bytes: crc32_update(crc32_block(a), b) is
// the CRC of a followed by b; start from 0.
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);

// The same CRC one byte at a time through the standard 256-entry table:
// the plain form that the fast one is checked against.
uint32_t crc32_block_bytewise(const void* data, size_t length);

// CRC-32 and byte count of the file at the stored path `path`.
// 1 with both set; 0 when the file cannot be opened (`length` 0, `crc`
// untouched) or a read fails (`length` -1).
int crc32_file(std::string_view path, uint32_t& crc, int64_t& length);

class File;
// The same over an open stream, read from its start: the file that the
// caller opened once and goes on reading.
int crc32_stream(File& f, uint32_t& crc, int64_t& length);

// Eight upper-case hexadecimal digits ("%08.8lX").
std::string crc32_hex(uint32_t crc);

}  // namespace tv
