// A system for the inbound road: configuration, AKAs, feeds, nodes, areas
// and links built through the store in a program directory, inbound TICs
// with their files, and what a run leaves read back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "lib/crc32.h"
#include "processor/inbound.h"
#include "processor/log.h"
#include "store/akas.h"
#include "store/areas.h"
#include "store/config.h"
#include "store/drops.h"
#include "store/load.h"
#include "store/nodes.h"
#include "tests/processor/processor_fixture.h"
#include "tests/support/msg_reader.h"

namespace tv::test {

// The fake clock's start, as the log stamps it (TZ=UTC).
inline const std::string road_stamp = "03-04-99 09:05:00   ";
inline std::string stamped(const std::string& text) { return road_stamp + text; }
inline std::string continued(const std::string& text) { return std::string(20, ' ') + text; }

// `text` blank-padded to `width`.
inline std::string padded(const std::string& text, size_t width) {
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// The data file every TIC names unless told otherwise.
inline std::string road_data() {
  std::string d;
  for (int i = 0; i < 1000; ++i) d += static_cast<char>('A' + i % 26);
  return d;
}
inline std::string road_crc() { return crc32_hex(crc32_block(road_data())); }
// The CRC as CRC.DAT holds it.
inline std::string road_crc_bytes() {
  uint8_t b[4];
  put_u32(b, crc32_block(road_data()));
  return std::string(reinterpret_cast<char*>(b), 4);
}

// The lines of an inbound TIC.
struct tic_spec {
  std::string area = "NORMAL";
  std::string from = "2:201/100";
  std::string pw = "AREAPW";
  std::string file = "FILE.ZIP";
  std::optional<std::string> crc;  // the data file's when not given; "" leaves the line out
  std::vector<std::string> extra;  // lines added at the end
};

inline std::string tic_spec_text(const tic_spec& t) {
  std::string crc = t.crc ? *t.crc : road_crc();
  std::string text =
      "Area " + t.area + "\r\nFile " + t.file + "\r\nOrigin 2:201/100\r\nFrom " + t.from + "\r\nTo 2:201/330\r\n";
  if (!crc.empty()) text += "Crc " + crc + "\r\n";
  text +=
      "Size 1000\r\nDate 915148800\r\nDesc A test file\r\nLDesc First line\r\nLDesc Second line\r\n"
      "App Foo 1.0\r\nCreated by Another 1.0\r\n"
      "Path 2:201/100 920538000 Thu Mar 04 09:00:00 1999 GMT\r\nSeenby " +
      t.from + "\r\n";
  if (!t.pw.empty()) text += "Pw " + t.pw + "\r\n";
  for (const auto& l : t.extra) text += l + "\r\n";
  return text;
}

// Main address 2:201/330 (AKA 1), AKA 2 2:201/331.
// Feeds: 1 2:201/100 flag S, password FEEDPW; 2 2:201/200 without S.
// Nodes: 1 2:201/10 (N1PW, send TIC); 2 2:201/20 (N2PW, no TIC);
// 3 2:201/30 flag S (HATCH, send TIC); 4 2:201/40 flag V; 5 2:201/50 deleted.
// Areas: 1 NORMAL (feed 1, AREAPW, links 1 2 4 5); 2 HATCH (hatch lane,
// feed 1, AREAPW, AKA 2, links 1 2 3); 3 HATCHND (hatch lane, No
// Downlinks, feed 1, links 1); 4 HATCHNS (hatch lane, feed 2, links 1);
// 5 GONE (deleted); 6 LONELY (hatch lane, No Downlinks, no feed, links 1).
// Each area has its own empty description list LISTS/<tag>.LST, the
// unknown areas LISTS/UNKNOWN.LST; the upload log is UPLOAD.LOG.
class RoadTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    for (const char* d : {"IN", "OUT", "NETMAIL", "WORK", "UNKNOWN", "FILES/NORMAL", "FILES/HATCH", "LISTS"})
      make_dirs(dir / d);
    configuration cfg = config_defaults();
    config_block& c = cfg.config;
    c.set_main_zone(2);
    c.set_main_net(201);
    c.set_main_node(330);
    c.set_main_point(0);
    c.set_inbound_dir(dir / "IN/");
    c.set_netmail_dir(dir / "NETMAIL/");
    c.set_hatch_dir(dir / "OUT/");
    c.set_work_dir(dir / "WORK/");
    c.set_unknown_area_dir(dir / "UNKNOWN/");
    c.set_unknown_area_list(list_path("UNKNOWN"));
    write_file(list_path("UNKNOWN"), "");
    c.set_unauthorized_file(dir / "UNAUTH.TXT");
    c.set_check_crc(1);
    c.set_check_dups(1);
    c.set_kill_dups(0);
    c.set_use_to_line(1);
    c.set_allow_unknown_areas(0);
    system_make(cfg);
    std::string pcb;
    // Line 46 names the upload log, kept in the program directory.
    for (int i = 1; i <= 94; ++i)
      pcb += i == 2 ? "Sysop Name\n" : i == 46 ? dir / "UPLOAD.LOG\n" : i == 94 ? "The Board\n" : "x\n";
    write_file(dir / "PCBOARD.DAT", pcb);
    write_file(dir / "UNAUTH.TXT", "Dear @SYSOP@ of @BOARDNAME@,\n");

    program_paths_set(state, dir / "tolvan2");
    ASSERT_TRUE(state.messages.load(dir / "TV_SM.HLP"));
    msg_file_use(&state.messages);
    ui_init();
    ASSERT_TRUE(data_files_load(state.store));
    ASSERT_TRUE(pcbdat_ready(state.pcboard, std::string_view(dir / "PCBOARD.DAT")));
    now_refresh(state);
    log_open(state);
    hooks.emplace(state);
    records_make();
  }
  void TearDown() override {
    hooks.reset();
    log_close(state);
    ProcessorTest::TearDown();
  }

  void records_make() {
    store_state& st = state.store;
    aka_record aka;
    aka.set_number(2);
    aka.set_zone(2);
    aka.set_net(201);
    aka.set_node(331);
    ASSERT_EQ(aka_put(st, &aka), 1);

    auto feed = [&](uint16_t node, uint16_t flags, const char* pw) {
      feed_record f;
      f.set_zone(2);
      f.set_net(201);
      f.set_node(node);
      f.set_flags(flags);
      f.set_password(pw);
      f.set_aka(1);
      ASSERT_NE(feed_add(st, &f), 0);
    };
    feed(100, node_flag_s, "FEEDPW");
    feed(200, 0, "FEED2PW");

    auto node = [&](uint16_t address, uint16_t flags, const char* pw, bool send_tic) {
      node_record n;
      n.set_zone(2);
      n.set_net(201);
      n.set_node(address);
      n.set_flags(flags);
      n.set_password(pw);
      n.set_send_tic(send_tic ? 1 : 0);
      n.set_aka(1);
      ASSERT_NE(node_add(st, &n), 0);
    };
    node(10, 0, "N1PW", true);
    node(20, 0, "N2PW", false);
    node(30, node_flag_s, "HATCH", true);
    node(40, node_flag_v, "N4PW", true);
    node(50, 0, "N5PW", true);
    ASSERT_EQ(node_delete(st, 5), 1);

    area("NORMAL", 1, false, false, "FILES/NORMAL/", 1, {1, 2, 4, 5});
    area("HATCH", 1, true, false, "FILES/HATCH/", 2, {1, 2, 3});
    area("HATCHND", 1, true, true, "FILES/HATCH/", 1, {1});
    area("HATCHNS", 2, true, false, "FILES/HATCH/", 1, {1});
    area("GONE", 1, false, false, "FILES/NORMAL/", 1, {1});
    area("LONELY", 0, true, true, "FILES/HATCH/", 1, {1});
    area_record gone;
    ASSERT_EQ(area_read_by_tag(st, &gone, "GONE"), lookup_status::found);
    ASSERT_EQ(area_delete(st, gone.number()), 1);
  }

  void area(const char* tag, uint16_t feed, bool hatch, bool no_downlinks, const char* files, uint16_t aka,
            const std::vector<uint16_t>& links) {
    area_record a;
    a.set_tag(tag);
    a.set_password("AREAPW");
    a.set_feed(feed);
    a.set_hatch_lane(hatch ? 1 : 0);
    a.set_no_downlinks(no_downlinks ? 1 : 0);
    a.set_file_dir(dir / files);
    a.set_list_file(list_path(tag));
    write_file(list_path(tag), "");
    a.set_aka(aka);
    a.set_active(1);
    uint32_t number = area_add(state.store, &a);
    ASSERT_NE(number, 0u);
    ASSERT_EQ(drop_block_add(state.store, number), 1);
    ASSERT_EQ(drops_add(state.store, {number}, links), 1);
  }

  // The description list of area `tag` ("UNKNOWN": the unknown areas').
  std::string list_path(const std::string& tag) const { return dir / ("LISTS/" + tag + ".LST"); }
  std::string upload_log() const { return exists(dir / "UPLOAD.LOG") ? read_file(dir / "UPLOAD.LOG") : ""; }

  // An inbound TIC and, unless `file` is empty, the data file it names:
  // road_data(), or 1000 bytes of `fill` repeated (with the TIC's CRC).
  void inbound(tic_spec t, const std::string& tic_name = "FILE.TIC", const std::string& file = "FILE.ZIP",
               const std::string& fill = "") {
    std::string data = road_data();
    if (!fill.empty()) {
      data.clear();
      while (data.size() < 1000) data += fill;
      data.resize(1000);
      t.crc = crc32_hex(crc32_block(data));
    }
    write_file(dir / ("IN/" + tic_name), tic_spec_text(t));
    if (!file.empty()) write_file(dir / ("IN/" + file), data);
  }

  // The log's lines without their line ends.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::string text = log();
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  bool log_has(const std::string& line) const { return has_line(log_lines(), line); }

  std::map<long, stored_msg> netmails() const { return msgs_in(dir / "NETMAIL"); }

  // A TIC file's lines (CR LF ended).
  static std::vector<std::string> tic_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = read_file(path);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  uint32_t node_bytes(uint16_t number) {
    node_record n;
    EXPECT_EQ(node_read(state.store, &n, number), lookup_status::found);
    return n.bytes();
  }
  // total_bytes as TOLVAN.CFG holds it: each accepted file adds to it there.
  uint32_t total_on_disk() {
    configuration on_disk;
    EXPECT_TRUE(config_read(state.store.paths.config, on_disk));
    return on_disk.config.total_bytes();
  }
  uint32_t area_bytes(const std::string& tag) {
    area_record a;
    EXPECT_EQ(area_read_by_tag(state.store, &a, tag), lookup_status::found);
    return a.bytes();
  }

  std::optional<scoped_processor_hooks> hooks;
};

}  // namespace tv::test
