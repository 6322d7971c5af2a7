// What the data-store tests share: a store in its own directory, and
// golden bytes built by hand from the layout tables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "lib/messages.h"
#include "lib/lookup.h"
#include "store/config.h"
#include "store/store_state.h"
#include "tests/support/test_support.h"

namespace tv {

// Look-up results compare by status and, when found, by value; gtest
// prints them as "found 3", "none" or "failed".
template <class T>
bool operator==(const lookup<T>& a, const lookup<T>& b) {
  return a.status == b.status && (!a.found() || a.value == b.value);
}
inline void PrintTo(lookup_status s, std::ostream* os) { *os << lookup_status_name(s); }
template <class T>
void PrintTo(const lookup<T>& l, std::ostream* os) {
  *os << lookup_status_name(l.status);
  if (l.found()) *os << " " << ::testing::PrintToString(l.value);
}

}  // namespace tv

namespace tv::test {

template <class T>
lookup<T> hit(T v) {
  return lookup<T>::hit(std::move(v));
}

// The shipped message file for the scope of a test, so that log lines
// read as they do in the programs.
struct ShippedMessages {
  ShippedMessages() { EXPECT_TRUE(file.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP")); }
  message_file file;
  scoped_message_file installed{file};
};

// Little-endian bytes written field by field at the tables' offsets,
// without the codecs under test.
class Bytes {
 public:
  explicit Bytes(size_t size) : b_(size, '\0') {}
  Bytes& u8(size_t off, unsigned v) {
    b_.at(off) = static_cast<char>(v & 0xFF);
    return *this;
  }
  Bytes& u16(size_t off, unsigned v) { return u8(off, v).u8(off + 1, v >> 8); }
  Bytes& u32(size_t off, uint32_t v) { return u16(off, v & 0xFFFF).u16(off + 2, v >> 16); }
  Bytes& text(size_t off, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) b_.at(off + i) = s[i];
    return *this;
  }
  operator std::string() const { return b_; }
  const std::string& str() const { return b_; }

 private:
  std::string b_;
};

// node_record / feed_record: number 0, address 2..9, deleted 56.
inline std::string node_bytes(unsigned number, unsigned zone, unsigned net, unsigned node, unsigned point,
                              unsigned deleted = 0) {
  return Bytes(64).u16(0, number).u16(2, zone).u16(4, net).u16(6, node).u16(8, point).u8(56, deleted);
}
// address_index_entry: number 0, offset 2, address 6..13, deleted 14.
inline std::string address_entry_bytes(unsigned number, uint32_t offset, unsigned zone, unsigned net,
                                       unsigned node, unsigned point, unsigned deleted = 0) {
  return Bytes(24).u16(0, number).u32(2, offset).u16(6, zone).u16(8, net).u16(10, node).u16(12, point).u8(14, deleted);
}
// area_record: number 0, tag 4 (char[16]), level 95, deleted 336.
inline std::string area_bytes(uint32_t number, const std::string& tag, unsigned deleted = 0, unsigned level = 0) {
  return Bytes(384).u32(0, number).text(4, tag).u16(95, level).u8(336, deleted);
}
// area_index_entry: number 0, tag 4, level 20, offset 26, deleted 30.
inline std::string area_entry_bytes(uint32_t number, const std::string& tag, uint32_t offset, unsigned deleted = 0,
                                    unsigned level = 0) {
  return Bytes(32).u32(0, number).text(4, tag).u16(20, level).u32(26, offset).u8(30, deleted);
}
inline std::string header16(uint32_t count) { return Bytes(16).u32(0, count); }
inline std::string header64(unsigned count) { return Bytes(64).u16(0, count); }

// The files a start with only a configuration (main address
// 2:250/100.0) creates: empty headers and indexes, and AKAS.DAT with its
// header count 1 and AKA 1 at the main address.
inline std::map<std::string, std::string> fresh_data_files() {
  return {
      {"AREAS.DAT", std::string(16, '\0')},
      {"AREAS.IDX", ""},
      {"NODES.DAT", std::string(64, '\0')},
      {"NODES.IDX", ""},
      {"FEEDS.DAT", std::string(64, '\0')},
      {"FEEDS.IDX", ""},
      {"DROPS.DAT", std::string(8, '\0')},
      {"AKAS.DAT", Bytes(14).u16(0, 1).str() + Bytes(16).u16(0, 1).u16(2, 2).u16(4, 250).u16(6, 100).str()},
  };
}

// A data store in a fresh directory, with a fake clock (so retried opens
// do not wait), the host hooks recorded and the failure seam cleared.
struct StoreDir {
  TempDir dir;
  FakeClock clock;
  ScopedClock scoped_clock{clock};
  HookRecorder hooks;
  IoFailGuard io_guard;
  store_state s;

  StoreDir() { s.paths = data_paths_in(dir.path() + "/"); }
  std::string path(const std::string& name) const { return dir / name; }
  std::string file(const std::string& name) const { return read_file(dir / name); }
  void put(const std::string& name, const std::string& bytes) const { write_file(dir / name, bytes); }
  // Every file of the directory, for checking that nothing was left over.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace tv::test
