// The inbound road at scale: a system of 50 areas with 20 linked nodes
// each, 1,000 TICs of 64 KiB run through tolvan2, timed next to a floor
// that creates, writes and closes the same files in the same directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "lib/bytes.h"
#include "lib/crc32.h"
#include "store/areas.h"
#include "store/config.h"
#include "store/drops.h"
#include "store/load.h"
#include "store/nodes.h"
#include "store/store_state.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr unsigned area_count = 50;
constexpr unsigned links_per_area = 20;
constexpr size_t data_size = 64 << 10;

struct options {
  unsigned tics = 1000;
  std::vector<unsigned> messages = {200, 2000, 20000};
  unsigned crc_records = 100000;
  unsigned repeat = 3;  // runs of each figure; the fastest counts, the machine may be busy
  std::string wrap;     // a command put before tolvan2 (a profiler)
  bool keep = false;
};

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "inbound_bench: %s\n", why.c_str());
  std::exit(1);
}

void put(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0)
    die("cannot write " + path);
}

// A plain create, write and close: the unit of the floor.
void create_write_close(const std::string& path, const char* bytes, size_t size) {
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes, size) != static_cast<ssize_t>(size) || ::close(fd) != 0)
    die("floor: cannot create " + path);
}

void append_close(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0)
    die("floor: cannot append to " + path);
}

std::string area_tag(unsigned a) { return "BENCH" + std::to_string(a + 1); }
std::string file_name(unsigned t) { return "F" + std::to_string(100000 + t) + ".ZIP"; }

// One system in a fresh directory, ready for a run.
struct bench_system {
  std::string root;               // the program directory, with "/"
  std::vector<std::string> data;  // the data file of each TIC

  std::string in() const { return root + "IN/"; }
  std::string out() const { return root + "OUT/"; }
  std::string netmail() const { return root + "NETMAIL/"; }
  std::string area_dir(unsigned a) const { return root + "FILES/A" + std::to_string(a + 1) + "/"; }
  std::string list(unsigned a) const { return root + "FILES/A" + std::to_string(a + 1) + ".LST"; }
};

void system_make(bench_system& b, const options& o, unsigned messages, std::mt19937& random) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tvbench-XXXXXX";
  if (!mkdtemp(pattern.data())) die("no scratch directory");
  b.root = pattern + "/";
  for (const char* d : {"IN", "OUT", "NETMAIL", "WORK", "FILES"}) fs::create_directories(b.root + d);
  for (unsigned a = 0; a < area_count; ++a) fs::create_directories(b.area_dir(a));
  for (const char* name : {"tolvan2", "TV_SM.HLP"}) fs::create_symlink(fs::path(TV_BIN_DIR) / name, b.root + name);

  tv::configuration cfg = tv::config_defaults();
  tv::config_block& c = cfg.config;
  c.set_main_zone(2);
  c.set_main_net(201);
  c.set_main_node(330);
  c.set_pcboard_dat_path(b.root + "PCBOARD.DAT");
  c.set_inbound_dir(b.in());
  c.set_netmail_dir(b.netmail());
  c.set_hatch_dir(b.out());
  c.set_work_dir(b.root + "WORK/");
  c.set_check_crc(1);
  c.set_check_dups(1);
  c.set_use_to_line(1);
  if (!tv::config_create(b.root + "TOLVAN.CFG", cfg)) die("cannot create the configuration");
  std::string pcb;
  for (int i = 1; i <= 94; ++i) pcb += i == 2 ? "Bench Sysop\r\n" : i == 46 ? b.root + "UPLOAD.LOG\r\n" : "\r\n";
  put(b.root + "PCBOARD.DAT", pcb);

  tv::store_state st;
  st.paths = tv::data_paths_in(b.root);
  if (!tv::data_files_load(st)) die("cannot load the new system");
  tv::feed_record feed;
  feed.set_zone(2);
  feed.set_net(201);
  feed.set_node(100);
  feed.set_password("FEEDPW");
  feed.set_aka(1);
  if (!tv::feed_add(st, &feed)) die("cannot add the feed");
  for (unsigned a = 0; a < area_count; ++a) {
    tv::area_record area;
    area.set_tag(area_tag(a));
    area.set_password("AREAPW");
    area.set_feed(1);
    area.set_file_dir(b.area_dir(a));
    area.set_list_file(b.list(a));
    area.set_aka(1);
    area.set_active(1);
    uint32_t number = tv::area_add(st, &area);
    if (!number || !tv::drop_block_add(st, number)) die("cannot add an area");
    std::vector<uint16_t> nodes;
    for (unsigned l = 0; l < links_per_area; ++l) {
      tv::node_record n;
      n.set_zone(2);
      n.set_net(202 + a);
      n.set_node(static_cast<uint16_t>(l + 1));
      n.set_password("NODEPW");
      n.set_send_tic(1);
      n.set_aka(1);
      uint16_t number_n = tv::node_add(st, &n);
      if (!number_n) die("cannot add a node");
      nodes.push_back(number_n);
    }
    if (!tv::drops_add(st, {number}, nodes)) die("cannot link the nodes");
    put(b.list(a), "");
  }

  // Netmail that other runs left: attaches of about the size the road writes.
  std::string msg(190, '\0');
  std::memcpy(&msg[0], "Tolvan", 6);
  msg += std::string(
             "\x01INTL 2:202/1 2:201/330\r\x01MSGID 2:201/330.0 0badf00d\r\x01"
             "FLAGS KFS\r") +
         '\0';
  for (unsigned m = 0; m < messages; ++m) put(b.netmail() + std::to_string(m) + ".msg", msg);

  b.data.resize(o.tics);
  std::unordered_set<uint32_t> crcs;
  for (unsigned t = 0; t < o.tics; ++t) {
    std::string& d = b.data[t];
    d.resize(data_size);
    for (size_t i = 0; i < d.size(); i += 4) tv::put_u32(reinterpret_cast<uint8_t*>(&d[i]), random());
    crcs.insert(tv::crc32_block(d));
  }

  // The duplicate history, none of whose CRCs is a TIC's.
  std::string crc_dat = std::string("D200") + std::string(12, '\0');
  crc_dat.resize(16 + 8 * static_cast<size_t>(o.crc_records));
  for (unsigned r = 0; r < o.crc_records; ++r) {
    uint32_t crc;
    do crc = random() | 1;
    while (crcs.count(crc));
    tv::put_u32(reinterpret_cast<uint8_t*>(&crc_dat[16 + 8 * r]), crc);
    tv::put_u32(reinterpret_cast<uint8_t*>(&crc_dat[20 + 8 * r]), 915148800 + r);
  }
  put(b.root + "CRC.DAT", crc_dat);
}

void inbound_lay(const bench_system& b, unsigned tics) {
  for (unsigned t = 0; t < tics; ++t) {
    const std::string name = file_name(t);
    put(b.in() + name, b.data[t]);
    std::string tic = "Area " + area_tag(t % area_count) + "\r\nFile " + name +
                      "\r\nOrigin 2:201/100\r\nFrom 2:201/100\r\nTo 2:201/330\r\nCrc " +
                      tv::crc32_hex(tv::crc32_block(b.data[t])) + "\r\nSize " + std::to_string(data_size) +
                      "\r\nDate 915148800\r\nDesc Bench file " + std::to_string(t) +
                      "\r\nPath 2:201/100 920538000 Thu Mar 04 09:00:00 1999 GMT\r\nSeenby 2:201/100\r\nPw AREAPW\r\n";
    put(b.in() + name.substr(0, name.size() - 4) + ".TIC", tic);
  }
}

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

int run_program(const bench_system& b, const options& o) {
  std::vector<std::string> words;
  for (size_t at = 0; at < o.wrap.size();) {
    size_t end = o.wrap.find(' ', at);
    if (end == std::string::npos) end = o.wrap.size();
    if (end > at) words.push_back(o.wrap.substr(at, end - at));
    at = end + 1;
  }
  words.push_back(b.root + "tolvan2");
  pid_t pid = fork();
  if (pid < 0) die("cannot fork");
  if (pid == 0) {
    if (chdir(b.root.c_str()) != 0) _exit(126);
    int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

size_t file_size_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

size_t entries_in(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// The sizes of the files one TIC gives: an outbound TIC and an attach,
// as the run wrote them.
struct sent_sizes {
  size_t tic = 0, attach = 0, entry = 0;
};

sent_sizes sizes_written(const bench_system& b, unsigned tics) {
  sent_sizes s;
  for (const auto& e : fs::directory_iterator(b.out())) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".TIC") == 0) {
      s.tic = file_size_of(e.path().string());
      break;
    }
  }
  size_t highest = 0;
  for (const auto& e : fs::directory_iterator(b.netmail()))
    highest = std::max(highest, file_size_of(e.path().string()));
  s.attach = highest;
  size_t lists = 0;
  for (unsigned a = 0; a < area_count; ++a) lists += file_size_of(b.list(a));
  s.entry = tics ? lists / tics : 0;
  return s;
}

// Takes away what the run made, so that the floor meets the directories
// as the run met them.
void run_output_remove(const bench_system& b, unsigned messages) {
  for (const auto& e : fs::directory_iterator(b.out())) fs::remove(e.path());
  for (const auto& e : fs::directory_iterator(b.netmail())) {
    const std::string name = e.path().filename().string();
    if (std::strtoul(name.c_str(), nullptr, 10) >= messages) fs::remove(e.path());
  }
  for (unsigned a = 0; a < area_count; ++a) {
    for (const auto& e : fs::directory_iterator(b.area_dir(a))) fs::remove(e.path());
    put(b.list(a), "");
  }
}

// The floor: for every TIC, the files the run creates (the holding copy,
// an outbound TIC and two netmails per receiver, the area's copy) in the
// same directories and of the same sizes, and its list entry appended, by
// a plain loop of create, write and close; all removed after.
double floor_run(const bench_system& b, unsigned tics, const sent_sizes& sizes) {
  std::vector<std::string> made;
  made.reserve(static_cast<size_t>(tics) * (3 + 3 * links_per_area));
  const std::string tic_bytes(sizes.tic, 'T'), attach_bytes(sizes.attach, 'M');
  const std::string entry_bytes(sizes.entry, 'L');
  unsigned serial = 0;
  ::sync();
  const auto start = clock_type::now();
  for (unsigned t = 0; t < tics; ++t) {
    const unsigned a = t % area_count;
    const std::string name = "FLOOR" + std::to_string(t) + ".ZIP";
    made.push_back(b.out() + name);
    create_write_close(made.back(), b.data[t].data(), data_size);
    for (unsigned l = 0; l < links_per_area; ++l) {
      made.push_back(b.out() + "FL" + std::to_string(serial) + ".TIC");
      create_write_close(made.back(), tic_bytes.data(), tic_bytes.size());
      for (int m = 0; m < 2; ++m) {
        made.push_back(b.netmail() + "FL" + std::to_string(serial) + "_" + std::to_string(m) + ".msg");
        create_write_close(made.back(), attach_bytes.data(), attach_bytes.size());
      }
      ++serial;
    }
    made.push_back(b.area_dir(a) + name);
    create_write_close(made.back(), b.data[t].data(), data_size);
    // The entry goes on the end of the area's list, as the run puts it.
    append_close(b.list(a), entry_bytes);
  }
  const double elapsed = seconds_since(start);
  for (const std::string& p : made) ::unlink(p.c_str());
  for (unsigned a = 0; a < area_count; ++a) put(b.list(a), "");
  return elapsed;
}

struct result {
  unsigned messages;
  double run_seconds, floor_seconds;
};

result measure(const options& o, unsigned messages, std::mt19937& random) {
  bench_system b;
  system_make(b, o, messages, random);
  inbound_lay(b, o.tics);
  ::sync();
  const auto start = clock_type::now();
  const int code = run_program(b, o);
  const double run_seconds = seconds_since(start);
  if (code != 0) die("tolvan2 ended with errorlevel " + std::to_string(code) + " in " + b.root);
  if (entries_in(b.in()) != 0) die("tolvan2 left files in " + b.in());
  const size_t wanted = messages + static_cast<size_t>(o.tics) * links_per_area * 2;
  if (entries_in(b.netmail()) != wanted)
    die("the netmail directory does not hold " + std::to_string(wanted) + " messages");

  const sent_sizes sizes = sizes_written(b, o.tics);
  run_output_remove(b, messages);
  const double floor_seconds = floor_run(b, o.tics, sizes);
  if (o.keep)
    std::printf("kept %s\n", b.root.c_str());
  else
    fs::remove_all(b.root);
  return {messages, run_seconds, floor_seconds};
}

options options_read(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value after " + a);
      return argv[++i];
    };
    if (a == "--tics") {
      o.tics = static_cast<unsigned>(std::stoul(value()));
    } else if (a == "--messages") {
      o.messages.clear();
      std::string list = value();
      for (size_t at = 0; at < list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        o.messages.push_back(static_cast<unsigned>(std::stoul(list.substr(at, end - at))));
        at = end + 1;
      }
    } else if (a == "--crc-records") {
      o.crc_records = static_cast<unsigned>(std::stoul(value()));
    } else if (a == "--repeat") {
      o.repeat = static_cast<unsigned>(std::stoul(value()));
    } else if (a == "--wrap") {
      o.wrap = value();
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      die("usage: inbound_bench [--tics N] [--messages M1,M2,...] [--crc-records R] [--repeat N] [--wrap COMMAND] "
          "[--keep]");
    }
  }
  if (o.tics == 0 || o.messages.empty() || o.repeat == 0) die("nothing to measure");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const options o = options_read(argc, argv);
  std::mt19937 random(20240101);
  std::printf("%u TICs of %zu KiB, %u areas of %u linked nodes, %u records in CRC.DAT; the fastest of %u runs\n",
              o.tics, data_size >> 10, area_count, links_per_area, o.crc_records, o.repeat);
  std::printf("%10s %10s %10s %10s %10s %8s\n", "netmails", "run s", "TICs/s", "floor s", "floor/s", "ratio");
  for (unsigned messages : o.messages) {
    result r = measure(o, messages, random);
    for (unsigned i = 1; i < o.repeat; ++i) {
      const result again = measure(o, messages, random);
      r.run_seconds = std::min(r.run_seconds, again.run_seconds);
      r.floor_seconds = std::min(r.floor_seconds, again.floor_seconds);
    }
    std::printf("%10u %10.3f %10.0f %10.3f %10.0f %8.2f\n", r.messages, r.run_seconds, o.tics / r.run_seconds,
                r.floor_seconds, o.tics / r.floor_seconds, r.run_seconds / r.floor_seconds);
    std::fflush(stdout);
  }
  return 0;
}
