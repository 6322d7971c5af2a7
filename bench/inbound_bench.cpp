// The inbound road at scale: a system of 50 areas with 20 linked nodes
// each, 1,000 TICs of 64 KiB run through tolvan2, timed next to two floors
// in the same directories: a plain one that creates, writes and closes the
// files the run makes, and a lean one that does the run's work the
// cheapest way it can be done. A traced run counts the system calls.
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
#include <map>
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

struct options {
  unsigned tics = 1000;
  size_t data_size = 64 << 10;
  unsigned area_files = 0;  // files each area's directory holds before the run
  bool trace = false;       // count the system calls of a run under strace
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

// Names that no TIC of the bench gives, so that the run only has to pass them.
std::string old_file_name(unsigned i) { return "OLD" + std::to_string(10000 + i) + ".ZIP"; }
bool is_old_file(const std::string& name) { return name.compare(0, 3, "OLD") == 0; }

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
    // The files an area of a real board already holds.
    for (unsigned f = 0; f < o.area_files; ++f) {
      int fd = ::open((b.area_dir(a) + old_file_name(f)).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0 || ::close(fd) != 0) die("cannot fill " + b.area_dir(a));
    }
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
    d.resize(o.data_size);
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

void inbound_lay(const bench_system& b, unsigned tics, size_t data_size) {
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

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// Runs tolvan2 in the system's directory, `before` put in front of it.
int run_program(const bench_system& b, std::vector<std::string> words) {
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

// What one TIC gives, as the run wrote it: an outbound TIC, an attach,
// the list entry and the log's lines.
struct sent_sizes {
  size_t tic = 0, attach = 0, entry = 0, log = 0;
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
  s.log = tics ? file_size_of(b.root + "TOLVAN.LOG") / tics : 0;
  return s;
}

// Takes away what the run made, so that the floors meet the directories
// as the run met them.
void run_output_remove(const bench_system& b, unsigned messages) {
  for (const auto& e : fs::directory_iterator(b.out())) fs::remove(e.path());
  for (const auto& e : fs::directory_iterator(b.netmail())) {
    const std::string name = e.path().filename().string();
    if (std::strtoul(name.c_str(), nullptr, 10) >= messages) fs::remove(e.path());
  }
  for (unsigned a = 0; a < area_count; ++a) {
    for (const auto& e : fs::directory_iterator(b.area_dir(a)))
      if (!is_old_file(e.path().filename().string())) fs::remove(e.path());
    put(b.list(a), "");
  }
}

// The plain floor: for every TIC, the files the run creates (the holding
// copy, an outbound TIC and two netmails per receiver, the area's copy) in
// the same directories and of the same sizes, and its list entry appended,
// by a plain loop of create, write and close; all removed after.
double floor_run(const bench_system& b, const options& o, const sent_sizes& sizes) {
  std::vector<std::string> made;
  made.reserve(static_cast<size_t>(o.tics) * (3 + 3 * links_per_area));
  const std::string tic_bytes(sizes.tic, 'T'), attach_bytes(sizes.attach, 'M');
  const std::string entry_bytes(sizes.entry, 'L');
  unsigned serial = 0;
  ::sync();
  const auto start = clock_type::now();
  for (unsigned t = 0; t < o.tics; ++t) {
    const unsigned a = t % area_count;
    const std::string name = "FLOOR" + std::to_string(t) + ".ZIP";
    made.push_back(b.out() + name);
    create_write_close(made.back(), b.data[t].data(), o.data_size);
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
    create_write_close(made.back(), b.data[t].data(), o.data_size);
    // The entry goes on the end of the area's list, as the run puts it.
    append_close(b.list(a), entry_bytes);
  }
  const double elapsed = seconds_since(start);
  for (const std::string& p : made) ::unlink(p.c_str());
  for (unsigned a = 0; a < area_count; ++a) put(b.list(a), "");
  return elapsed;
}

// The lines of the distribution record that the run appends for a TIC of
// this bench: per receiver the intents of its TIC and of its two attaches
// (each carrying the done line of the write before), then one intent each
// for the node counters, the area's counter, total_bytes, the copy, the
// upload log, the list entry, the announcement, the TIC's removal and the
// CRC.
constexpr unsigned record_appends_per_receiver = 3;
constexpr unsigned record_appends_after = 9;

// System calls of the lean floor per run: all of them, and those of the
// record and of the total_bytes addition apart.
struct call_counts {
  double calls = 0, record_appends = 0, record_other = 0, total_bytes = 0;
  call_counts per(unsigned tics) const {
    return {calls / tics, record_appends / tics, record_other / tics, total_bytes / tics};
  }
};

// The lean floor: the run's work done the cheapest way it can be, in the
// same directories. For every TIC: the TIC read; the data file opened once,
// read once and copied from that descriptor into the holding and the area
// directories with copy_file_range; its record made through O_TMPFILE and
// linkat, then its lines appended; 20 outbound TICs (create, write, close)
// and 40 netmails (O_TMPFILE, write, linkat, close) as the run makes them;
// the node counters as one span under one lock; total_bytes added under
// the configuration's lock; the list entry appended; one log block under
// one lock; the two inbound files and the record unlinked.
double lean_floor_run(const bench_system& b, const options& o, const sent_sizes& sizes, call_counts& n) {
  n = {};
  auto sys = [&](long r, const std::string& what, double* also = nullptr) {
    if (r < 0) die("lean floor: " + what + ": " + std::strerror(errno));
    ++n.calls;
    if (also) ++*also;
    return r;
  };
  const std::string records = b.root + "WORK/$DST/";
  fs::create_directories(records);
  fs::copy_file(b.root + "TOLVAN.CFG", b.root + "LEAN.CFG", fs::copy_options::overwrite_existing);
  put(b.root + "LEAN.DAT", std::string(static_cast<size_t>(area_count) * links_per_area * 64, '\0'));
  const int log_fd = ::open((b.root + "LEAN.LOG").c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
  const int nodes_fd = ::open((b.root + "LEAN.DAT").c_str(), O_RDWR | O_CLOEXEC);
  if (log_fd < 0 || nodes_fd < 0) die("lean floor: cannot open its log or its counters");
  auto lock = [](int fd, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return static_cast<long>(fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &fl));
  };
  auto link_fd = [](int fd, const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return static_cast<long>(::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW));
  };
  const std::string tic_bytes(sizes.tic, 'T'), attach_bytes(sizes.attach, 'M');
  const std::string entry_bytes(sizes.entry, 'L'), log_bytes(sizes.log, 'G');
  const std::string header(400 + 32 * links_per_area, 'R'), line(31, 'i');
  std::vector<std::string> made;
  made.reserve(static_cast<size_t>(o.tics) * (2 + 3 * links_per_area));
  std::string data(o.data_size, '\0'), tic(4096, '\0');
  const off_t total_at = static_cast<off_t>(tv::config_block::total_bytes_offset);
  unsigned serial = 0;
  ::sync();
  const auto start = clock_type::now();
  for (unsigned t = 0; t < o.tics; ++t) {
    const unsigned a = t % area_count;
    const std::string name = file_name(t), stem = name.substr(0, name.size() - 4);
    int fd = static_cast<int>(sys(::open((b.in() + stem + ".TIC").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC), "TIC"));
    sys(::read(fd, tic.data(), tic.size()), "TIC");
    sys(::close(fd), "TIC");
    const int data_fd =
        static_cast<int>(sys(::open((b.in() + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC), "data file"));
    for (size_t got = 0; got < data.size();) {
      const long r = sys(::read(data_fd, data.data() + got, data.size() - got), "data file");
      if (r == 0) die("lean floor: the data file is short");
      got += static_cast<size_t>(r);
    }
    auto copy_into = [&](const std::string& to) {
      made.push_back(to);
      int out = static_cast<int>(sys(::open(to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644), "copy"));
      for (off_t from = 0; from < static_cast<off_t>(o.data_size);) {
        const long r = sys(::copy_file_range(data_fd, &from, out, nullptr, o.data_size - from, 0), "copy");
        if (r == 0) die("lean floor: the copy ended short");
      }
      sys(::close(out), "copy");
    };
    copy_into(b.out() + name);

    const std::string record = records + "R" + std::to_string(t) + ".DR";
    const int record_fd = static_cast<int>(
        sys(::open(records.c_str(), O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600), "record", &n.record_other));
    sys(lock(record_fd, F_WRLCK, 0x3FFFFFFF00000002LL, 1), "record", &n.record_other);
    sys(::write(record_fd, header.data(), header.size()), "record", &n.record_other);
    sys(link_fd(record_fd, record), "record", &n.record_other);
    auto note = [&] { sys(::write(record_fd, line.data(), line.size()), "record", &n.record_appends); };

    for (unsigned l = 0; l < links_per_area; ++l, ++serial) {
      note();
      made.push_back(b.out() + "LF" + std::to_string(serial) + ".TIC");
      create_write_close(made.back(), tic_bytes.data(), tic_bytes.size());
      n.calls += 3;
      for (int m = 0; m < 2; ++m) {
        note();
        made.push_back(b.netmail() + "LF" + std::to_string(serial) + "_" + std::to_string(m) + ".msg");
        const int msg = static_cast<int>(
            sys(::open(b.netmail().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600), "netmail"));
        sys(::write(msg, attach_bytes.data(), attach_bytes.size()), "netmail");
        sys(link_fd(msg, made.back()), "netmail");
        sys(::close(msg), "netmail");
      }
    }

    // The receivers' counters lie side by side: one span, read and written under one lock.
    note();
    const off_t span = static_cast<off_t>(a) * links_per_area * 64, span_size = links_per_area * 64;
    char counters[links_per_area * 64];
    sys(lock(nodes_fd, F_WRLCK, span, span_size), "counters");
    sys(::pread(nodes_fd, counters, sizeof counters, span), "counters");
    sys(::pwrite(nodes_fd, counters, sizeof counters, span), "counters");
    sys(lock(nodes_fd, F_UNLCK, span, span_size), "counters");
    note();  // the area's counter
    note();
    const int cfg = static_cast<int>(sys(::open((b.root + "LEAN.CFG").c_str(), O_RDWR | O_CLOEXEC), "total_bytes",
                                         &n.total_bytes));
    uint8_t total[4];
    sys(lock(cfg, F_WRLCK, 0, 3072), "total_bytes", &n.total_bytes);
    sys(::pread(cfg, total, sizeof total, total_at), "total_bytes", &n.total_bytes);
    sys(::pwrite(cfg, total, sizeof total, total_at), "total_bytes", &n.total_bytes);
    sys(::close(cfg), "total_bytes", &n.total_bytes);

    note();
    copy_into(b.area_dir(a) + name);
    note();  // the upload log
    note();
    append_close(b.list(a), entry_bytes);
    n.calls += 3;
    note();  // the announcement
    sys(lock(log_fd, F_WRLCK, 0x3FFFFFFF00000004LL, 1), "log");
    sys(::write(log_fd, log_bytes.data(), log_bytes.size()), "log");
    sys(lock(log_fd, F_UNLCK, 0x3FFFFFFF00000004LL, 1), "log");

    note();
    sys(::unlink((b.in() + stem + ".TIC").c_str()), "TIC");
    note();  // the CRC
    sys(::unlink((b.in() + name).c_str()), "data file");
    sys(::close(data_fd), "data file");
    sys(::unlink(record.c_str()), "record", &n.record_other);
    sys(::close(record_fd), "record", &n.record_other);
  }
  const double elapsed = seconds_since(start);
  if (n.record_appends != static_cast<double>(o.tics) * (record_appends_per_receiver * links_per_area + record_appends_after))
    die("lean floor: the record's appends are not the run's");
  ::close(log_fd);
  ::close(nodes_fd);
  for (const std::string& p : made) ::unlink(p.c_str());
  for (unsigned a = 0; a < area_count; ++a) put(b.list(a), "");
  for (const char* f : {"LEAN.CFG", "LEAN.DAT", "LEAN.LOG"}) ::unlink((b.root + f).c_str());
  fs::remove(records);
  return elapsed;
}

// System calls of a traced run: strace's summary (-c -f), and from a
// second run traced with the descriptors' paths (-y) the calls on the
// distribution record and on TOLVAN.CFG.
struct trace_result {
  call_counts per_tic;
  std::vector<std::pair<std::string, double>> by_call;  // per TIC, most first
  std::vector<std::pair<std::string, double>> by_file;  // the same, of the traced calls by what they reach
};

// What a traced call reaches: the directory or file of the system that its
// first path names (the areas' directories and the lists each as one).
std::string reached_by(const std::string& line, const std::string& root) {
  const size_t at = line.find(root);
  if (at == std::string::npos) return line.find("/dev/null") != std::string::npos ? "stdout" : "elsewhere";
  std::string rest = line.substr(at + root.size());
  rest = rest.substr(0, rest.find_first_of("\"> ,)"));
  const std::string first = rest.substr(0, rest.find('/'));
  if (first == "FILES") return rest.find('/', 6) != std::string::npos ? "area dirs" : "lists";
  if (first == "WORK" && rest.find("$DST") != std::string::npos) return "record";
  return first.empty() ? "program dir" : first;
}

std::vector<std::pair<std::string, double>> most_first(const std::map<std::string, double>& counts, unsigned tics) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& [what, n] : counts) out.emplace_back(what, n / tics);
  std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  return out;
}

trace_result trace_runs(const options& o, unsigned messages, std::mt19937& random) {
  trace_result out;
  double total = 0;
  std::map<std::string, double> by_call, by_file;
  {
    bench_system b;
    system_make(b, o, messages, random);
    inbound_lay(b, o.tics, o.data_size);
    const std::string summary = b.root + "strace-summary.txt";
    const int code = run_program(b, {"strace", "-c", "-f", "-o", summary});
    if (code != 0) die("the traced run ended with " + std::to_string(code) + " (is strace installed? bench/setup)");
    std::FILE* f = std::fopen(summary.c_str(), "r");
    if (!f) die("no strace summary in " + summary);
    char text[512];
    while (std::fgets(text, sizeof text, f)) {
      const std::vector<std::string> w = words_of(std::string(text, std::strcspn(text, "\n")));
      if (w.size() < 5 || w[0][0] == '%' || w[0][0] == '-') continue;
      const double calls = std::strtod(w[3].c_str(), nullptr);
      if (w.back() == "total")
        total = calls;
      else
        by_call[w.back()] += calls;
    }
    std::fclose(f);
    out.by_call = most_first(by_call, o.tics);
    if (!o.keep) fs::remove_all(b.root);
  }
  bench_system b;
  system_make(b, o, messages, random);
  inbound_lay(b, o.tics, o.data_size);
  const std::string trace = b.root + "strace-paths.txt";
  const int code = run_program(b, {"strace", "-f", "-y", "-qq", "-e", "trace=%desc,%file", "-o", trace});
  if (code != 0) die("the traced run ended with " + std::to_string(code));
  std::FILE* f = std::fopen(trace.c_str(), "r");
  if (!f) die("no strace trace in " + trace);
  std::string text;
  char chunk[4096];
  call_counts c;
  c.calls = total;
  while (std::fgets(chunk, sizeof chunk, f)) {
    text += chunk;
    if (text.back() != '\n') continue;
    // "<pid> call(args) = result"; a call that another process interrupted
    // is counted where it began, not where it resumed.
    if (text.find("resumed>") == std::string::npos) {
      const size_t call = text.find_first_not_of("0123456789 ");
      const bool record = text.find("/$DST/") != std::string::npos;
      if (record && text.compare(call, 6, "write(") == 0)
        ++c.record_appends;
      else if (record)
        ++c.record_other;
      else if (text.find("TOLVAN.CFG") != std::string::npos)
        ++c.total_bytes;
      ++by_file[reached_by(text, b.root)];
    }
    text.clear();
  }
  std::fclose(f);
  if (o.keep)
    std::printf("kept %s\n", b.root.c_str());
  else
    fs::remove_all(b.root);
  out.per_tic = c.per(o.tics);
  out.by_file = most_first(by_file, o.tics);
  return out;
}

struct result {
  unsigned messages;
  double run_seconds, floor_seconds, lean_seconds;
  call_counts lean_calls;
};

result measure(const options& o, unsigned messages, std::mt19937& random) {
  bench_system b;
  system_make(b, o, messages, random);
  inbound_lay(b, o.tics, o.data_size);
  ::sync();
  const auto start = clock_type::now();
  const int code = run_program(b, words_of(o.wrap));
  const double run_seconds = seconds_since(start);
  if (code != 0) die("tolvan2 ended with errorlevel " + std::to_string(code) + " in " + b.root);
  if (entries_in(b.in()) != 0) die("tolvan2 left files in " + b.in());
  const size_t wanted = messages + static_cast<size_t>(o.tics) * links_per_area * 2;
  if (entries_in(b.netmail()) != wanted)
    die("the netmail directory does not hold " + std::to_string(wanted) + " messages");

  const sent_sizes sizes = sizes_written(b, o.tics);
  run_output_remove(b, messages);
  const double floor_seconds = floor_run(b, o, sizes);
  inbound_lay(b, o.tics, o.data_size);
  call_counts lean;
  const double lean_seconds = lean_floor_run(b, o, sizes, lean);
  if (o.keep)
    std::printf("kept %s\n", b.root.c_str());
  else
    fs::remove_all(b.root);
  return {messages, run_seconds, floor_seconds, lean_seconds, lean.per(o.tics)};
}

unsigned number_of(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end || v > 100000000) die(option + " takes a number, not " + text);
  return static_cast<unsigned>(v);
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
      o.tics = number_of(a, value());
    } else if (a == "--size-kib") {
      o.data_size = static_cast<size_t>(number_of(a, value())) << 10;
    } else if (a == "--area-files") {
      o.area_files = number_of(a, value());
    } else if (a == "--messages") {
      o.messages.clear();
      for (const std::string& m : words_of([&] {
             std::string list = value();
             std::replace(list.begin(), list.end(), ',', ' ');
             return list;
           }()))
        o.messages.push_back(number_of(a, m));
    } else if (a == "--crc-records") {
      o.crc_records = number_of(a, value());
    } else if (a == "--repeat") {
      o.repeat = number_of(a, value());
    } else if (a == "--wrap") {
      o.wrap = value();
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      die("usage: inbound_bench [--tics N] [--size-kib K] [--area-files N] [--messages M1,M2,...] "
          "[--crc-records R] [--repeat N] [--trace] [--wrap COMMAND] [--keep]");
    }
  }
  if (o.tics == 0 || o.data_size == 0 || o.messages.empty() || o.repeat == 0) die("nothing to measure");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const options o = options_read(argc, argv);
  std::mt19937 random(20240101);
  std::printf(
      "%u TICs of %zu KiB, %u areas of %u linked nodes holding %u files each, %u records in CRC.DAT; the fastest of "
      "%u runs\n",
      o.tics, o.data_size >> 10, area_count, links_per_area, o.area_files, o.crc_records, o.repeat);
  std::printf("%9s %8s %8s %8s %9s %9s %8s %8s %8s\n", "netmails", "run s", "floor s", "lean s", "run/floor",
              "run/lean", "run ms", "floor ms", "lean ms");
  call_counts lean;
  for (unsigned messages : o.messages) {
    result r = measure(o, messages, random);
    for (unsigned i = 1; i < o.repeat; ++i) {
      const result again = measure(o, messages, random);
      r.run_seconds = std::min(r.run_seconds, again.run_seconds);
      r.floor_seconds = std::min(r.floor_seconds, again.floor_seconds);
      r.lean_seconds = std::min(r.lean_seconds, again.lean_seconds);
    }
    lean = r.lean_calls;
    const double ms = 1000.0 / o.tics;
    std::printf("%9u %8.3f %8.3f %8.3f %9.2f %9.2f %8.3f %8.3f %8.3f\n", r.messages, r.run_seconds, r.floor_seconds,
                r.lean_seconds, r.run_seconds / r.floor_seconds, r.run_seconds / r.lean_seconds, r.run_seconds * ms,
                r.floor_seconds * ms, r.lean_seconds * ms);
    std::fflush(stdout);
  }
  auto calls_line = [](const char* who, const call_counts& c) {
    std::printf("%s: %.1f system calls per TIC; the record's appends %.1f, its other calls %.1f, TOLVAN.CFG's %.1f; "
                "%.1f without the appends and TOLVAN.CFG's\n",
                who, c.calls, c.record_appends, c.record_other, c.total_bytes, c.calls - c.record_appends - c.total_bytes);
  };
  calls_line("lean floor", lean);
  if (o.trace) {
    const trace_result t = trace_runs(o, o.messages.front(), random);
    calls_line("traced run", t.per_tic);
    auto per_tic_line = [](const char* title, const std::vector<std::pair<std::string, double>>& counts) {
      std::printf("%s, per TIC:", title);
      for (const auto& [what, per] : counts)
        if (per >= 0.5) std::printf(" %s %.1f", what.c_str(), per);
      std::printf("\n");
    };
    per_tic_line("traced run by call", t.by_call);
    per_tic_line("traced run by what it reaches (descriptor and path calls)", t.by_file);
  }
  return 0;
}
