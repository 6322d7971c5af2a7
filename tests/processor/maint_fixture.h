// A system for the maintenance and accounting tests: a program directory
// with its configuration and record files made through the store, request
// netmails built byte by byte, and the messages of a run read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lib/messages.h"
#include "lib/format.h"
#include "processor/log.h"
#include "store/akas.h"
#include "store/areas.h"
#include "store/drops.h"
#include "store/load.h"
#include "store/nodes.h"
#include "tests/processor/processor_fixture.h"
#include "tests/support/msg_reader.h"

namespace tv::test {

// A request netmail as a node writes it.
struct request_msg {
  std::string to = "ALLFIX";
  std::string from = "Ann Node";
  std::string subject = "SECRET";
  fido_address orig{2, 250, 10, 0};
  fido_address dest{2, 250, 100, 0};
  uint16_t attribute = 0x0001;  // private
  std::vector<std::string> body;
  std::string line_end = "\r";
};

// The stored bytes of `m`, each field put at its offset of the header
// table: names and subject NUL-filled, the address words, the attribute;
// then an INTL line, the body lines and the NUL.
inline std::string request_bytes(const request_msg& m) {
  std::string h(190, '\0');
  auto text = [&](size_t off, size_t width, const std::string& v) { h.replace(off, std::min(v.size(), width - 1), v.substr(0, width - 1)); };
  auto u16 = [&](size_t off, unsigned v) {
    h[off] = static_cast<char>(v & 0xFF);
    h[off + 1] = static_cast<char>(v >> 8);
  };
  text(0, 36, m.from);
  text(36, 36, m.to);
  text(72, 72, m.subject);
  text(144, 20, "04 Mar 99  09:05:03");
  u16(166, m.dest.node);
  u16(168, m.orig.node);
  u16(172, m.orig.net);
  u16(174, m.dest.net);
  u16(176, m.dest.zone);
  u16(178, m.orig.zone);
  u16(180, m.dest.point);
  u16(182, m.orig.point);
  u16(186, m.attribute);
  std::string bytes = h + fmt("\x01INTL %u:%u/%u %u:%u/%u\r", m.dest.zone, m.dest.net, m.dest.node, m.orig.zone,
                              m.orig.net, m.orig.node);
  for (const std::string& line : m.body) bytes += line + m.line_end;
  return bytes + std::string(1, '\0');
}

// A numbered message as the processor writes it, with no line end.
template <class... A>
std::string text_of(uint16_t number, const A&... args) {
  std::string t = fmt(msg_text_get(number), args...);
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// A text as a message body: each line end a CR.
inline std::string as_body(std::string text) {
  for (char& c : text)
    if (c == '\n') c = '\r';
  return text;
}

class MaintSystem : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    cfg = config_defaults();
    cfg.config.set_main_zone(2);
    cfg.config.set_main_net(250);
    cfg.config.set_main_node(100);
    cfg.config.set_netmail_dir(dir / "NETMAIL/");
    cfg.config.set_work_dir(dir / "WORK/");
    make_dirs(dir / "NETMAIL");
    make_dirs(dir / "WORK");
  }
  void TearDown() override {
    host_hooks_set(nullptr);
    log_close(state);
    ProcessorTest::TearDown();
  }

  // The configuration written and the data files loaded as a run loads
  // them, the log open (in debug mode) and the hooks installed.
  void start() {
    system_make(cfg);
    program_paths_set(state, dir / "tolvan2");
    ASSERT_TRUE(state.messages.load(dir / "TV_SM.HLP"));
    msg_file_use(&state.messages);
    ASSERT_TRUE(data_files_load(state.store));
    state.store.run_options |= run_debug;
    log_open(state);
    now_refresh(state);
    host_hooks_set(&hooks);
  }

  // Runs the whole program in this directory, as processor_run does,
  // with the records made so far.
  int run_program(std::vector<std::string> args) {
    host_hooks_set(nullptr);
    log_close(state);
    args.push_back(pcb_option());
    return run(std::move(args));
  }

  uint16_t add_node(fido_address a, const std::string& password, uint16_t level = 50, uint16_t flags = 0,
                    const std::string& sysop = "Ann Node", uint16_t aka = 1) {
    node_record n;
    n.set_address(a);
    n.set_password(password);
    n.set_level(level);
    n.set_flags(flags);
    n.set_sysop(sysop);
    n.set_aka(aka);
    uint16_t number = node_add(state.store, &n);
    EXPECT_NE(number, 0);
    return number;
  }
  uint16_t add_feed(fido_address a, const std::string& manager, uint16_t type, const std::string& password,
                    uint16_t flags = 0, uint16_t aka = 1) {
    feed_record f;
    f.set_address(a);
    f.set_processor_name(manager);
    f.set_processor_type(type);
    f.set_password(password);
    f.set_flags(flags);
    f.set_aka(aka);
    uint16_t number = feed_add(state.store, &f);
    EXPECT_NE(number, 0);
    return number;
  }
  struct area_spec {
    std::string tag;
    uint16_t level = 0;
    bool passthru = false, active = true;
    uint16_t feed = 0;
    bool block = true, deleted = false;
    uint16_t group = 0;
    bool hatch_lane = false;
    std::string description = "";
  };
  uint32_t add_area(const area_spec& spec) {
    area_record a;
    a.set_tag(spec.tag);
    a.set_level(spec.level);
    a.set_passthru(spec.passthru);
    a.set_active(spec.active);
    a.set_feed(spec.feed);
    a.set_group(spec.group);
    a.set_hatch_lane(spec.hatch_lane);
    a.set_description(spec.description.empty() ? "Files of " + spec.tag : spec.description);
    uint32_t number = area_add(state.store, &a);
    EXPECT_NE(number, 0u);
    if (spec.block) {
      EXPECT_EQ(drop_block_add(state.store, number), 1);
    }
    if (spec.deleted) {
      EXPECT_EQ(area_delete(state.store, number), 1);
    }
    return number;
  }
  void link(uint32_t area, uint16_t node) { EXPECT_EQ(drops_add(state.store, {area}, {node}), 1); }
  std::vector<uint16_t> links_of(uint32_t area) {
    lookup<std::vector<uint16_t>> l = drops_of_area(state.store, area);
    EXPECT_FALSE(l.failed());
    return l.value;
  }
  area_record area(uint32_t number) {
    area_record a;
    EXPECT_EQ(area_read(state.store, &a, number), lookup_status::found);
    return a;
  }
  node_record node(uint16_t number) {
    node_record n;
    EXPECT_EQ(node_read(state.store, &n, number), lookup_status::found);
    return n;
  }

  // Writes request `m` as NETMAIL/<number>.msg; its path.
  std::string put_request(long number, const request_msg& m) {
    std::string path = dir / ("NETMAIL/" + std::to_string(number) + ".msg");
    write_file(path, request_bytes(m));
    return path;
  }

  // The messages of the netmail directory numbered `from` or higher, in order.
  std::vector<stored_msg> messages_from(long from) {
    std::vector<stored_msg> out;
    std::map<long, std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir / "NETMAIL")) {
      std::string stem = e.path().stem().string();
      if (e.path().extension() != ".msg" || stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos)
        continue;
      if (std::stol(stem) >= from) found[std::stol(stem)] = e.path().string();
    }
    for (const auto& [number, path] : found) {
      std::optional<stored_msg> m = msg_read(path);
      EXPECT_TRUE(m) << path;
      if (m) out.push_back(std::move(*m));
    }
    return out;
  }
  static std::vector<std::string> subjects(const std::vector<stored_msg>& msgs) {
    std::vector<std::string> out;
    for (const stored_msg& m : msgs) out.push_back(m.header.subject());
    return out;
  }

  configuration cfg;
  processor_hooks hooks{state};  // the log lines of the library and the store go to TOLVAN.LOG
};

}  // namespace tv::test
