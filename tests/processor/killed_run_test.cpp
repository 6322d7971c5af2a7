// tolvan2 over 200 inbound TICs, killed with SIGKILL at a moment drawn
// from a seeded source (a count of file operations through the holding
// seam), failing at a drawn netmail (the failure seam), or run twice at
// once; then run again to the end: every file is placed with its list
// entry and its upload-log record and sent once to each of its receivers,
// every byte counter is exact, CRC.DAT holds each CRC once, and nothing
// is left behind. TOLVAN_KILL_SEED gives the seed again; each instance
// draws its own moment from it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "lib/address.h"
#include "lib/bytes.h"
#include "lib/crc32.h"
#include "processor/tic.h"
#include "store/akas.h"
#include "store/areas.h"
#include "store/config.h"
#include "store/drops.h"
#include "store/load.h"
#include "store/nodes.h"
#include "tests/processor/road_fixture.h"
#include "tests/support/msg_reader.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::read_file;

constexpr int tic_count = 200;

uint64_t base_seed() {
  static const uint64_t seed = [] {
    const char* given = std::getenv("TOLVAN_KILL_SEED");
    uint64_t s = given && *given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
    std::cout << "TOLVAN_KILL_SEED=" << s << "\n";
    return s;
  }();
  return seed;
}

// One kind of file on the road: its area, its sender and who receives it.
struct lane {
  const char* area;
  const char* from;
  const char* pw;
  std::vector<std::string> receivers;  // in the order they are sent to
  std::set<std::string> with_tic;      // the receivers whose Send Tic is set
  bool crc_recorded;
};

const lane lanes[] = {
    {"NORMAL", "2:201/100", "AREAPW", {"2:201/10", "2:201/20", "2:201/40"}, {"2:201/10", "2:201/40"}, true},
    {"OTHER", "2:201/100", "AREAPW", {"2:201/10", "2:201/30"}, {"2:201/10", "2:201/30"}, true},
    {"HATCH", "2:201/30", "HATCHPW", {"2:201/100", "2:201/10", "2:201/20"}, {"2:201/100", "2:201/10"}, false},
};

const lane& lane_of(int i) { return lanes[i % 3]; }
std::string file_of(int i) { return "K" + std::to_string(1000 + i) + ".ZIP"; }
std::string data_of(int i) {
  std::string d;
  for (int n = 0; n < 300 + 37 * (i % 50); ++n) d += static_cast<char>('!' + (i * 31 + n * 7) % 90);
  return d;
}

// The system: a feed with flag S, four nodes (one that hatches, one
// without TICs), two normal areas and a hatch lane, and the 200 TICs.
void system_make(const test::ProgramDir& dir) {
  for (const char* d : {"IN", "OUT", "NETMAIL", "WORK", "FILES/NORMAL", "FILES/OTHER", "FILES/HATCH"})
    test::make_dirs(dir / d);
  configuration cfg = config_defaults();
  config_block& c = cfg.config;
  c.set_main_zone(2);
  c.set_main_net(201);
  c.set_main_node(330);
  c.set_inbound_dir(dir / "IN/");
  c.set_netmail_dir(dir / "NETMAIL/");
  c.set_hatch_dir(dir / "OUT/");
  c.set_work_dir(dir / "WORK/");
  c.set_check_crc(1);
  c.set_check_dups(1);
  c.set_use_to_line(1);
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", cfg));
  std::string pcb;
  for (int i = 1; i <= 94; ++i) pcb += i == 46 ? dir / "UPLOAD.LOG\n" : "x\n";
  test::write_file(dir / "PCBOARD.DAT", pcb);

  store_state st;
  st.paths = data_paths_in(dir.path() + "/");
  ASSERT_TRUE(data_files_load(st));
  feed_record feed;
  feed.set_zone(2);
  feed.set_net(201);
  feed.set_node(100);
  feed.set_flags(0x002);
  feed.set_password("FEEDPW");
  feed.set_aka(1);
  ASSERT_EQ(feed_add(st, &feed), 1);
  struct {
    uint16_t node;
    uint16_t flags;
    const char* pw;
    bool tic;
  } nodes[] = {{10, 0, "N1PW", true}, {20, 0, "N2PW", false}, {30, 0x002, "HATCHPW", true}, {40, 0, "N4PW", true}};
  for (const auto& n : nodes) {
    node_record r;
    r.set_zone(2);
    r.set_net(201);
    r.set_node(n.node);
    r.set_flags(n.flags);
    r.set_password(n.pw);
    r.set_send_tic(n.tic ? 1 : 0);
    r.set_aka(1);
    ASSERT_NE(node_add(st, &r), 0);
  }
  struct {
    const char* tag;
    bool hatch;
    std::vector<uint16_t> links;
  } areas[] = {{"NORMAL", false, {1, 2, 4}}, {"OTHER", false, {1, 3}}, {"HATCH", true, {1, 2, 3}}};
  for (const auto& a : areas) {
    area_record r;
    r.set_tag(a.tag);
    r.set_password("AREAPW");
    r.set_feed(1);
    r.set_hatch_lane(a.hatch ? 1 : 0);
    r.set_file_dir(dir / ("FILES/" + std::string(a.tag) + "/"));
    r.set_list_file(dir / ("FILES/" + std::string(a.tag) + ".LST"));
    r.set_aka(1);
    r.set_active(1);
    test::write_file(dir / ("FILES/" + std::string(a.tag) + ".LST"), "");
    uint32_t number = area_add(st, &r);
    ASSERT_NE(number, 0u);
    ASSERT_EQ(drop_block_add(st, number), 1);
    ASSERT_EQ(drops_add(st, {number}, a.links), 1);
  }

  for (int i = 0; i < tic_count; ++i) {
    const lane& l = lane_of(i);
    const std::string data = data_of(i);
    test::write_file(dir / ("IN/" + file_of(i)), data);
    test::write_file(dir / ("IN/K" + std::to_string(1000 + i) + ".TIC"),
                     std::string("Area ") + l.area + "\r\nFile " + file_of(i) + "\r\nOrigin " + l.from + "\r\nFrom " +
                         l.from + "\r\nCrc " + crc32_hex(crc32_block(data)) + "\r\nSize " +
                         std::to_string(data.size()) + "\r\nDesc File " + std::to_string(i) + "\r\nPath " + l.from +
                         " 920538000 Thu Mar 04 09:00:00 1999 GMT\r\nSeenby " + l.from + "\r\nPw " + l.pw + "\r\n");
  }
}

struct run_end {
  bool held = false;          // the run stopped at its moment and was killed
  unsigned long matched = 0;  // the operations it met, when it ended by itself
  int code = -1;
};

// Runs tolvan2 in `dir` with the holding seam armed at operation `at`
// (0: never, the run counts them); a run that holds is killed with SIGKILL.
run_end run(const test::ProgramDir& dir, unsigned long at, const std::map<std::string, std::string>& env = {}) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 9);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("TOLVAN_IO_HOLD", "any:*.*:9", 1);
    setenv("TOLVAN_IO_HOLD_AT", std::to_string(at ? at : ~0UL).c_str(), 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const std::string program = dir / "tolvan2", pcb = "-P" + dir / "PCBOARD.DAT";
    execl(program.c_str(), program.c_str(), pcb.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  run_end end;
  std::string said;
  for (;;) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) break;  // a run that neither holds nor ends fails below
    char buf[64];
    ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<size_t>(n));
    if (said[0] == 'H' || said.back() == '\n') break;
  }
  close(pipe_fds[0]);
  end.held = !said.empty() && said[0] == 'H';
  if (end.held) kill(pid, SIGKILL);
  if (!said.empty() && said[0] == 'E') end.matched = std::strtoul(said.c_str() + 1, nullptr, 10);
  int status = 0;
  waitpid(pid, &status, 0);
  end.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return end;
}

// The operations a whole run over a fresh system meets.
unsigned long operations_of_a_run() {
  static const unsigned long n = [] {
    test::ProgramDir dir(test::programs::with_seams);
    system_make(dir);
    run_end end = run(dir, 0);
    EXPECT_EQ(end.code, 0);
    return end.matched;
  }();
  return n;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Each file as the runs left it: placed, listed once, and one data attach
// (and, with Send Tic, one TIC attach of its own TIC) for every receiver
// and nobody else.
void expect_every_file_delivered(const test::ProgramDir& dir) {
  std::map<std::string, std::map<std::string, int>> data_attaches, tic_attaches;  // file -> receiver -> count
  for (const auto& [n, m] : test::msgs_in(dir / "NETMAIL")) {
    EXPECT_EQ(m.header.attribute(), 0x0191) << n;
    const fido_address d = m.header.dest();
    const std::string to = addr_to_text(d.zone, d.net, d.node, d.point);
    const std::string subject = m.header.subject();
    if (subject.size() > 4 && upper(subject.substr(subject.size() - 4)) == ".TIC") {
      tic_record t;
      ASSERT_EQ(tic_read(subject, t), 1) << subject << " of message " << n;
      EXPECT_EQ(t.to, to) << subject;
      ++tic_attaches[t.file][to];
    } else {
      ++data_attaches[fs::path(subject).filename().string()][to];
    }
  }
  for (int i = 0; i < tic_count; ++i) {
    SCOPED_TRACE(file_of(i));
    const lane& l = lane_of(i);
    EXPECT_EQ(read_file(dir / ("FILES/" + std::string(l.area) + "/" + file_of(i))), data_of(i));
    EXPECT_EQ(read_file(dir / ("OUT/" + file_of(i))), data_of(i));
    const std::string list = read_file(dir / ("FILES/" + std::string(l.area) + ".LST"));
    size_t entries = 0;
    for (size_t at = list.find(file_of(i) + " "); at != std::string::npos; at = list.find(file_of(i) + " ", at + 1))
      entries += at == 0 || list[at - 1] == '\n';
    EXPECT_EQ(entries, 1u);
    std::map<std::string, int> want_data, want_tic;
    for (const std::string& r : l.receivers) {
      want_data[r] = 1;
      if (l.with_tic.count(r)) want_tic[r] = 1;
    }
    EXPECT_EQ(data_attaches[file_of(i)], want_data);
    EXPECT_EQ(tic_attaches[file_of(i)], want_tic);
  }
}

// The record files load without a complaint and hold what was made; no
// index points elsewhere; CRC.DAT holds whole records, each once.
void expect_files_whole(const test::ProgramDir& dir) {
  test::HookRecorder hooks;
  store_state st;
  st.paths = data_paths_in(dir.path() + "/");
  ASSERT_TRUE(data_files_load(st));
  EXPECT_EQ(hooks.plain_lines, std::vector<std::string>{});
  EXPECT_EQ(st.cfg.config.signature(), "C200");
  EXPECT_EQ(st.area_header.count(), 3u);
  EXPECT_EQ(st.node_header.count(), 4u);
  for (const lane& l : lanes) {
    area_record a;
    EXPECT_EQ(area_read_by_tag(st, &a, l.area), lookup_status::found);
    EXPECT_EQ(a.tag(), l.area);
  }
  for (uint16_t n = 1; n <= 4; ++n) {
    node_record r;
    ASSERT_EQ(node_read(st, &r, n), lookup_status::found);
    EXPECT_EQ(r.number(), n);
    EXPECT_EQ(r.net(), 201);
  }
  EXPECT_EQ(fs::file_size(dir / "TOLVAN.CFG"),
            static_cast<uintmax_t>(config_block_size + alias_block_size + archiver_block_size));

  const std::string crc = read_file(dir / "CRC.DAT");
  ASSERT_GE(crc.size(), 16u);
  EXPECT_EQ(crc.substr(0, 4), "D200");
  EXPECT_EQ((crc.size() - 16) % 8, 0u);
  std::set<uint32_t> recorded, files;
  for (int i = 0; i < tic_count; ++i)
    if (lane_of(i).crc_recorded) files.insert(crc32_block(data_of(i)));
  for (size_t at = 16; at + 8 <= crc.size(); at += 8) {
    const uint32_t value = get_u32(reinterpret_cast<const uint8_t*>(&crc[at]));
    EXPECT_TRUE(files.count(value)) << std::hex << value;
    EXPECT_TRUE(recorded.insert(value).second) << "recorded twice: " << std::hex << value;
  }
  EXPECT_EQ(recorded, files);
}

// Every counter holds the bytes of the files that reached it, once: a
// node those sent to it, an area its files, total_bytes every file. The
// feed's counter is never changed.
void expect_counters_exact(const test::ProgramDir& dir) {
  store_state st;
  st.paths = data_paths_in(dir.path() + "/");
  ASSERT_TRUE(data_files_load(st));
  std::map<std::string, uint32_t> node_want, area_want;
  uint32_t total = 0;
  for (int i = 0; i < tic_count; ++i) {
    const lane& l = lane_of(i);
    const uint32_t bytes = static_cast<uint32_t>(data_of(i).size());
    for (const std::string& r : l.receivers) node_want[r] += r == "2:201/100" ? 0 : bytes;
    area_want[l.area] += bytes;
    total += bytes;
  }
  for (uint16_t n = 1; n <= 4; ++n) {
    node_record r;
    ASSERT_EQ(node_read(st, &r, n), lookup_status::found);
    const std::string address = addr_to_text(r.address());
    EXPECT_EQ(r.bytes(), node_want[address]) << address;
  }
  for (const lane& l : lanes) {
    area_record a;
    ASSERT_EQ(area_read_by_tag(st, &a, l.area), lookup_status::found);
    EXPECT_EQ(a.bytes(), area_want[l.area]) << l.area;
  }
  EXPECT_EQ(st.cfg.config.total_bytes(), total);
}

// The upload log holds each file's record once; the holding directory
// holds no TIC that no message attaches; inbound, the netmail directory
// and the records' directory hold nothing that was left half done.
void expect_nothing_left(const test::ProgramDir& dir) {
  std::map<std::string, int> uploads;
  const std::string log = read_file(dir / "UPLOAD.LOG");
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    const size_t file = line.find(",K1");
    if (file != std::string::npos) ++uploads[line.substr(file + 1, line.find(',', file + 1) - file - 1)];
  }
  for (int i = 0; i < tic_count; ++i) EXPECT_EQ(uploads[file_of(i)], 1) << file_of(i);
  EXPECT_EQ(uploads.size(), static_cast<size_t>(tic_count));

  std::set<std::string> attached;
  for (const auto& [n, m] : test::msgs_in(dir / "NETMAIL")) attached.insert(m.header.subject());
  for (const auto& e : fs::directory_iterator(dir / "OUT")) {
    const std::string name = e.path().filename().string();
    if (upper(fs::path(name).extension().string()) == ".TIC") {
      EXPECT_TRUE(attached.count(dir / ("OUT/" + name))) << name;
    }
  }
  std::vector<std::string> left;
  for (const char* d : {"IN", "NETMAIL", "WORK"})
    for (const auto& e : fs::directory_iterator(dir / d)) {
      const std::string name = e.path().filename().string();
      if (std::string(d) != "NETMAIL" || name.rfind("$QMZ", 0) == 0) left.push_back(std::string(d) + "/" + name);
    }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// Everything a run that ended well leaves, and nothing else.
void expect_done(const test::ProgramDir& dir) {
  expect_every_file_delivered(dir);
  expect_files_whole(dir);
  expect_counters_exact(dir);
  expect_nothing_left(dir);
}

class KilledRun : public ::testing::TestWithParam<int> {};

TEST_P(KilledRun, LosesNothingAndSendsNothingTwice) {
  const unsigned long total = operations_of_a_run();
  ASSERT_GT(total, 1000u);
  std::mt19937_64 draw(base_seed() + static_cast<uint64_t>(GetParam()));
  const unsigned long at = 1 + draw() % total;
  SCOPED_TRACE("TOLVAN_KILL_SEED=" + std::to_string(base_seed()) + ", operation " + std::to_string(at) + " of " +
               std::to_string(total));

  test::ProgramDir dir(test::programs::with_seams);
  system_make(dir);
  const run_end killed = run(dir, at);
  EXPECT_TRUE(killed.held || killed.code == 0) << killed.code;
  const run_end again = run(dir, 0);
  ASSERT_EQ(again.code, 0);

  expect_done(dir);
  const std::string log = read_file(dir / "TOLVAN.LOG");
  for (const char* wrong : {"renamed .BAD", "is not in the inbound", "duplicate", "Not sent to", "stays for the next run",
                            "could not be deleted", "could not be recorded", "owed", "changed by another program"})
    EXPECT_EQ(log.find(wrong), std::string::npos) << wrong;
}

INSTANTIATE_TEST_SUITE_P(TwentyMoments, KilledRun, ::testing::Range(0, 20));

// The lines of the log that name a receiver owed, as "address".
std::multiset<std::string> owed_in(const std::string& log) {
  std::multiset<std::string> out;
  const std::string mark = " Not sent to ";
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    out.insert(log.substr(from, log.find(' ', from) - from));
  }
  return out;
}

// The n-th netmail of a run fails (with `onward`, every later one too):
// each receiver it was for is owed, logged by name, and its TIC stays;
// the next run sends each owed receiver what it lacks, once, and nobody
// else anything.
struct failure_case {
  int instance;
  bool onward;
};

class FailedNetmail : public ::testing::TestWithParam<failure_case> {};

TEST_P(FailedNetmail, OwedReceiversArePaidOnceByTheNextRun) {
  const failure_case c = GetParam();
  // A run writes 933 netmails: 200 files to 2 or 3 receivers each, with 1
  // or 2 netmails.
  std::mt19937_64 draw(base_seed() + 1000 + static_cast<uint64_t>(c.instance));
  const unsigned long n = 1 + draw() % 933;
  SCOPED_TRACE("TOLVAN_KILL_SEED=" + std::to_string(base_seed()) + ", netmail " + std::to_string(n) +
               (c.onward ? " onward" : ""));
  test::ProgramDir dir(test::programs::with_seams);
  system_make(dir);
  const run_end failing = run(dir, 0, {{"TOLVAN_FAIL_AT", "netmail:" + std::to_string(n) + (c.onward ? "+" : "")}});
  ASSERT_EQ(failing.code, 0);
  const std::string first_log = read_file(dir / "TOLVAN.LOG");
  const std::multiset<std::string> owed = owed_in(first_log);
  ASSERT_FALSE(owed.empty());
  if (!c.onward) {
    EXPECT_EQ(owed.size(), 1u);
  }
  size_t tics_left = 0;
  for (const auto& e : fs::directory_iterator(dir / "IN")) tics_left += upper(e.path().extension().string()) == ".TIC";
  EXPECT_GE(tics_left, 1u);
  EXPECT_LE(tics_left, owed.size());
  const auto before = test::msgs_in(dir / "NETMAIL");

  const run_end again = run(dir, 0);
  ASSERT_EQ(again.code, 0);
  // What the second run wrote went to owed receivers only.
  std::multiset<std::string> paid;
  for (const auto& [number, m] : test::msgs_in(dir / "NETMAIL")) {
    if (before.count(number)) continue;
    const fido_address d = m.header.dest();
    paid.insert(addr_to_text(d.zone, d.net, d.node, d.point));
  }
  for (const std::string& to : paid) EXPECT_TRUE(owed.count(to)) << to << " was owed nothing";
  EXPECT_EQ(owed_in(read_file(dir / "TOLVAN.LOG").substr(first_log.size())).size(), 0u);
  expect_done(dir);
}

INSTANTIATE_TEST_SUITE_P(DrawnNetmails, FailedNetmail,
                         ::testing::Values(failure_case{0, false}, failure_case{1, false}, failure_case{2, false},
                                           failure_case{3, true}, failure_case{4, true}));

// Two runs at once over one inbound: each TIC is handled by one of them,
// and together they send every file once to each receiver and count it
// once.
class RunsTogether : public ::testing::TestWithParam<int> {};

TEST_P(RunsTogether, TwoRunsOverOneInboundSendAndCountEachFileOnce) {
  test::ProgramDir dir;
  system_make(dir);
  pid_t pids[2];
  for (pid_t& pid : pids) {
    pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      const std::string program = dir / "tolvan2", pcb = "-P" + dir / "PCBOARD.DAT";
      execl(program.c_str(), program.c_str(), pcb.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  expect_done(dir);
}

INSTANTIATE_TEST_SUITE_P(TenTimes, RunsTogether, ::testing::Range(0, 10));

}  // namespace
}  // namespace tv
