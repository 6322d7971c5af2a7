// The files an empty program directory gets, byte for byte from the
// layout tables: TOLVAN.CFG with its defaults and the record files.
#pragma once

#include <map>
#include <string>

#include "tests/store/store_fixture.h"

namespace tv::test {

inline std::string default_config_bytes() {
  Bytes b(2624);
  b.text(0, "C200").u8(14, 1).u16(797, 2300).u8(824, 1).u8(832, 0xF0);
  b.u8(799, 0x9A).u8(800, 0x99).u8(801, 0x19).u8(802, 0x3E);  // 0.15 as a single-precision real
  const size_t aliases = 1024;
  b.text(aliases + 0, "TOLVAN").text(aliases + 11, "ALLFIX").text(aliases + 22, "RAID").text(aliases + 33, "FILEMGR");
  b.text(aliases + 44, "SEAL");
  return b;
}

// AKAS.DAT with its header count 1 and AKA 1 at the zero main address.
inline std::map<std::string, std::string> fresh_record_files() {
  return {
      {"AREAS.DAT", std::string(16, '\0')}, {"AREAS.IDX", ""}, {"NODES.DAT", std::string(64, '\0')},
      {"NODES.IDX", ""}, {"FEEDS.DAT", std::string(64, '\0')}, {"FEEDS.IDX", ""},
      {"DROPS.DAT", std::string(8, '\0')},
      {"AKAS.DAT", Bytes(14).u16(0, 1).str() + Bytes(16).u16(0, 1).str()},
  };
}

}  // namespace tv::test
