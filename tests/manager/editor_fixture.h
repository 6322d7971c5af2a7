// What the record editors' tests share: a program directory with record
// files made through the store, a table row of keys, message windows and
// the bytes of the files after, and golden bytes built from the record
// tables.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "manager/log.h"
#include "manager/screen.h"
#include "store/akas.h"
#include "store/areas.h"
#include "store/drops.h"
#include "store/load.h"
#include "store/nodes.h"
#include "tests/manager/manager_fixture.h"
#include "tests/store/store_fixture.h"

namespace tv::editor_test {

using test::address_entry_bytes;
using test::Bytes;
using test::header64;
using test::operator+;
using test::typed;

// aka_record (16 bytes): number 0, zone 2, net 4, node 6, point 8, skip 10,
// deleted 11; behind the 14-byte aka_file_header (count at 0).
inline std::string aka_gold(unsigned number, unsigned zone, unsigned net, unsigned node, unsigned point,
                            unsigned skip = 0, unsigned deleted = 0) {
  return Bytes(16).u16(0, number).u16(2, zone).u16(4, net).u16(6, node).u16(8, point).u8(10, skip).u8(11, deleted);
}
inline std::string akas_gold(unsigned count, const std::vector<std::string>& records) {
  std::string f = Bytes(14).u16(0, count);
  for (const std::string& r : records) f += r;
  return f;
}

// node_record and feed_record (64 bytes): number 0, zone 2, net 4, node 6,
// point 8, aka 10, deleted 56; the rest at the offsets below.
inline Bytes record64(unsigned number, unsigned zone, unsigned net, unsigned node, unsigned point, unsigned aka) {
  Bytes b(64);
  b.u16(0, number).u16(2, zone).u16(4, net).u16(6, node).u16(8, point).u16(10, aka);
  return b;
}
enum : size_t { node_level = 12, node_flags = 14, node_send_tic = 16, node_password = 17, node_bytes = 26,
                node_sysop = 30, node_skip = 55, deleted_at = 56 };
enum : size_t { feed_flags = 12, feed_type = 14, feed_skip = 16, feed_password = 17, feed_name = 26, feed_bytes = 52 };

// drops_file_header (count of blocks), then each drop_block_head (area,
// count) with its drop_entry records (node, six zero bytes).
inline std::string block_gold(uint32_t area, const std::vector<unsigned>& nodes) {
  std::string b = Bytes(8).u32(0, area).u16(4, static_cast<unsigned>(nodes.size()));
  for (unsigned n : nodes) b += Bytes(8).u16(0, n).str();
  return b;
}
inline std::string drops_gold(const std::vector<std::string>& blocks) {
  std::string f = Bytes(8).u32(0, static_cast<uint32_t>(blocks.size()));
  for (const std::string& b : blocks) f += b;
  return f;
}

inline const char* const record_files[] = {"AKAS.DAT",  "AREAS.DAT", "AREAS.IDX", "NODES.DAT",
                                    "NODES.IDX", "FEEDS.DAT", "FEEDS.IDX", "DROPS.DAT"};

inline std::string msg(uint16_t number) { return msg_text_get(number); }
inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The lines of message `number` as its window shows them.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  return lines;
}

using handler = void (*)(sm_state&);

class Editors : public test::ManagerTest {
 public:
  using ManagerTest::be;
  using ManagerTest::dir;
  using ManagerTest::file;
  using ManagerTest::log;
  using ManagerTest::state;

  struct Row {
    const char* name;
    std::function<void(Editors&)> before;  // records made through the store
    std::vector<handler> run;
    std::vector<int> keys;
    std::vector<std::string> shown;            // the message windows' lines
    std::map<std::string, std::string> after;  // files that change; the others stay
    std::function<void(Editors&)> check{};
    std::vector<std::pair<size_t, std::function<void(Editors&)>>> during{};  // before key i
    IoOp fail_op = IoOp::open;
    const char* fail_file = nullptr;
  };

  void SetUp() override {
    ManagerTest::SetUp();
    started({});  // the message file, for the rows' texts
  }

  // The kit with `k`, fresh record files made through the store (AKA 1
  // at 2:250/1), the status line and a debug log.
  void begin(std::vector<int> k) {
    sm_log_close(state);
    started(std::move(k));
    state.config_modified = false;
    state.store.cfg = configuration{};
    state.store.cfg.config.set_main_zone(2);
    state.store.cfg.config.set_main_net(250);
    state.store.cfg.config.set_main_node(1);
    state.feed_pick_flags = state.node_pick_flags = state.area_pick_flags = {};
    for (const char* name : record_files) file_remove(dir / name);
    file_remove(dir / "TV_SM.LOG");
    ASSERT_TRUE(area_file_create(state.store) && node_file_create(state.store) && feed_file_create(state.store) &&
                drops_file_create(state.store, 0) && aka_file_create(state.store));
    state.store.run_options = sm_run_start | sm_run_debug | sm_run_log;
    sm_log_open(state);
    status_window_open(state);
  }

  // The message windows' lines: everything written into windows but the
  // status line.
  std::vector<std::string> windows() const {
    std::vector<std::string> out;
    for (const std::string& l : be->lines())
      if (l.rfind("Editing:", 0) != 0) out.push_back(l);
    return out;
  }

  void play(const Row& r) {
    SCOPED_TRACE(r.name);
    begin(r.keys);
    if (r.before) r.before(*this);
    std::map<std::string, std::string> was;
    for (const char* name : record_files) was[name] = file(name);
    for (const auto& [key, action] : r.during) be->on_key(key, [this, action = action] { action(*this); });
    if (r.fail_file) io_fail(r.fail_op, r.fail_file);
    for (handler h : r.run) h(state);
    io_fail_clear();
    EXPECT_EQ(windows(), r.shown);
    for (const char* name : record_files) {
      auto changed = r.after.find(name);
      EXPECT_EQ(file(name), changed == r.after.end() ? was[name] : changed->second) << name;
    }
    EXPECT_FALSE(be->keys_possible()) << "keys left over";
    EXPECT_EQ(window_active(), state.windows.status);
    EXPECT_EQ(state.aka_field_value, 0);
    if (r.check) r.check(*this);
  }

  // Records through the store.
  uint16_t aka(unsigned node) {
    aka_record r;
    r.set_address({2, 250, static_cast<uint16_t>(node), 0});
    return aka_add(state.store, &r);
  }
  uint16_t feed(unsigned node, unsigned aka_number = 1, uint32_t bytes = 0, const std::string& password = "",
                const std::string& name = "") {
    feed_record r;
    r.set_address({1, 1, static_cast<uint16_t>(node), 0});
    r.set_aka(static_cast<uint16_t>(aka_number));
    r.set_bytes(bytes);
    r.set_password(password);
    r.set_processor_name(name);
    return feed_add(state.store, &r);
  }
  uint16_t node(unsigned node, unsigned aka_number = 1, const std::string& password = "") {
    node_record r;
    r.set_address({2, 250, static_cast<uint16_t>(node), 0});
    r.set_aka(static_cast<uint16_t>(aka_number));
    r.set_password(password);
    r.set_sysop("SYSOP");
    return node_add(state.store, &r);
  }
  uint32_t area(const std::string& tag, unsigned feed_number = 0, bool block = true) {
    area_record r;
    r.set_tag(tag);
    r.set_feed(static_cast<uint16_t>(feed_number));
    uint32_t n = area_add(state.store, &r);
    if (block) drop_block_add(state.store, n);
    return n;
  }
  scoped_manager_hooks hooks{state};

  int debug_count(uint16_t number) const {
    std::string text = msg(number), l = log();
    if (!text.empty() && text.back() == '\n') text.pop_back();  // the log ends its lines with CR LF
    int n = 0;
    for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) ++n;
    return n;
  }
};

inline const int space = key_from_char(' ');
inline std::vector<int> tabs(int n) { return std::vector<int>(static_cast<size_t>(n), key_tab); }

}  // namespace tv::editor_test
