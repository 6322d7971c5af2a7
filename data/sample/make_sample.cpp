// The sample system's tool: lays out data/sample/ in a program directory
// (TOLVAN.CFG and the record files made through the data store from
// system.txt, the directories they name, PCBOARD.DAT, the response
// template and the inbound TICs with their files), and shows the headers
// of the netmail a run wrote.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/address.h"
#include "lib/format.h"
#include "lib/netmail.h"
#include "lib/paths.h"
#include "store/areas.h"
#include "store/config.h"
#include "store/drops.h"
#include "store/load.h"
#include "store/nodes.h"
#include "store/store_state.h"

namespace {

namespace fs = std::filesystem;

// The result is the program's exit code 1, so a caller can report and leave in one statement:
// "return fail(...)".
int fail(const std::string& why) {
  std::fprintf(stderr, "make_sample: %s\n", why.c_str());
  return 1;
}

// Only the exact lower-case words count; "Yes" or "1" gives nothing, which system_read turns into
// an error instead of taking it as no.
std::optional<bool> yes_no(const std::string& word) {
  if (word == "yes") return true;
  if (word == "no") return false;
  return std::nullopt;
}

// A capital S anywhere in the word sets the bit and every other letter is ignored, so "-" gives 0.
// The column still needs some word, because system_read splits its lines at blanks.
uint16_t flags_of(const std::string& word) { return word.find('S') != std::string::npos ? 0x002 : 0; }

// One setting of the configuration: its keyword and what it sets.
struct setting {
  const char* keyword;
  // False means that the value was refused; system_read then stops with "cannot be" and the value.
  std::function<bool(tv::config_block&, const std::string&)> set;
};

// The setter is a pointer to a member of config_block, captured by value because the function
// stays in the table after this call. Any text is accepted, also the empty one of a line that has
// a keyword and no value.
template <class Setter>
setting path_setting(const char* keyword, Setter setter) {
  return {keyword, [setter](tv::config_block& c, const std::string& v) {
            (c.*setter)(v);
            return true;
          }};
}

// A word other than yes or no leaves the block as it was and returns false.
template <class Setter>
setting flag_setting(const char* keyword, Setter setter) {
  return {keyword, [setter](tv::config_block& c, const std::string& v) {
            auto on = yes_no(v);
            if (on) (c.*setter)(*on ? 1 : 0);
            return on.has_value();
          }};
}

const std::vector<setting>& settings() {
  using cb = tv::config_block;
  // Built on the first call and then shared. A new setting needs only a row here, since
  // system_read looks its keywords up in this table.
  static const std::vector<setting> table = {
      {"address",
       [](cb& c, const std::string& v) {
         // An address is accepted when its zone is not 0. The four setters run before that check,
         // but a refusal ends system_read with an error, and sample_make then writes nothing.
         tv::fido_address a = tv::addr_from_text(v);
         c.set_main_zone(a.zone);
         c.set_main_net(a.net);
         c.set_main_node(a.node);
         c.set_main_point(a.point);
         return a.zone != 0;
       }},
      path_setting("pcboard", &cb::set_pcboard_dat_path),
      path_setting("inbound", &cb::set_inbound_dir),
      path_setting("netmail", &cb::set_netmail_dir),
      path_setting("hold", &cb::set_hatch_dir),
      path_setting("work", &cb::set_work_dir),
      path_setting("semaphore", &cb::set_semaphore_file),
      path_setting("unauthorized", &cb::set_unauthorized_file),
      flag_setting("check_crc", &cb::set_check_crc),
      flag_setting("check_dups", &cb::set_check_dups),
      flag_setting("use_to_line", &cb::set_use_to_line),
      flag_setting("add_received_by", &cb::set_add_received_by),
  };
  return table;
}

struct sample_area {
  tv::area_record record;
  // Kept beside the record because drops_add needs the area's number, which exists only after
  // area_add.
  std::vector<uint16_t> links;
};

// What system.txt describes.
struct sample_system {
  // Starts from the defaults, so a setting that system.txt leaves out keeps its default value.
  tv::configuration cfg = tv::config_defaults();
  std::vector<tv::feed_record> feeds;
  std::vector<tv::node_record> nodes;
  std::vector<sample_area> areas;
};

// Reads system.txt; an error names its line.
std::optional<std::string> system_read(const std::string& path, sample_system& sys) {
  std::ifstream in(path);
  if (!in) return "cannot read " + path;
  std::string line;
  // Blank lines and comments are counted too, since the continue below still passes through
  // ++number; the number in an error is thus the one an editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    // The words would split at a CR anyway, as it is white space, but the description is read to
    // the end of the line and would keep it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword) || keyword[0] == ';') continue;
    const std::string where = path + " line " + std::to_string(number);
    if (keyword == "feed") {
      std::string address, password, flags;
      if (!(words >> address >> password >> flags)) return where + ": feed <address> <password> <flags>";
      tv::feed_record f;
      const tv::fido_address a = tv::addr_from_text(address);
      f.set_zone(a.zone);
      f.set_net(a.net);
      f.set_node(a.node);
      f.set_point(a.point);
      f.set_password(password);
      f.set_flags(flags_of(flags));
      f.set_aka(1);
      sys.feeds.push_back(f);
    } else if (keyword == "node") {
      std::string address, password, tic, flags;
      // Checking the yes or no word here is what allows *yes_no(tic) below to be read without
      // another test. Words after the fourth are ignored.
      if (!(words >> address >> password >> tic >> flags) || !yes_no(tic))
        return where + ": node <address> <password> <yes|no> <flags>";
      tv::node_record n;
      const tv::fido_address a = tv::addr_from_text(address);
      n.set_zone(a.zone);
      n.set_net(a.net);
      n.set_node(a.node);
      n.set_point(a.point);
      n.set_password(password);
      n.set_send_tic(*yes_no(tic) ? 1 : 0);
      n.set_flags(flags_of(flags));
      n.set_aka(1);
      sys.nodes.push_back(n);
    } else if (keyword == "area") {
      std::string tag, feed, password, hatch, dir, list, links, description;
      if (!(words >> tag >> feed >> password >> hatch >> dir >> list >> links) || !yes_no(hatch))
        return where + ": area <tag> <feed> <password> <yes|no> <directory> <list> <links> <description>";
      // The description is the rest of the line, so it may hold blanks; std::ws drops those
      // between it and the links.
      std::getline(words >> std::ws, description);
      sample_area a;
      a.record.set_tag(tag);
      a.record.set_feed(static_cast<uint16_t>(std::stoul(feed)));
      a.record.set_password(password);
      a.record.set_hatch_lane(*yes_no(hatch) ? 1 : 0);
      a.record.set_file_dir(dir);
      a.record.set_list_file(list);
      a.record.set_description(description);
      a.record.set_aka(1);
      a.record.set_active(1);
      std::istringstream numbers(links);
      // "3,5,7" gives the links 3, 5 and 7. The list was read as one word, so it must have no
      // blanks after its commas.
      for (std::string n; std::getline(numbers, n, ',');) a.links.push_back(static_cast<uint16_t>(std::stoul(n)));
      sys.areas.push_back(a);
    } else {
      std::string value;
      words >> value;
      // Tells an unknown keyword from a known one with a refused value, so that each gets its own
      // message.
      bool known = false;
      for (const setting& s : settings()) {
        if (keyword != s.keyword) continue;
        known = true;
        if (!s.set(sys.cfg.config, value)) return where + ": " + keyword + " cannot be " + value;
      }
      if (!known) return where + ": unknown setting " + keyword;
    }
  }
  return std::nullopt;
}

// The Linux directory of a stored directory or file path.
std::string linux_dir_of(const std::string& stored, bool is_file) {
  const std::string linux_path = tv::path_resolve(stored);
  // For a file the result is the directory it lies in: a path that resolves to /a/b/list.txt gives
  // /a/b, which can be created before the file is.
  return is_file ? fs::path(linux_path).parent_path().string() : linux_path;
}

int sample_make(const std::string& source, const std::string& target) {
  sample_system sys;
  // The whole description is read before anything is created, so a mistake in system.txt leaves
  // the disk untouched.
  if (auto error = system_read(source + "/system.txt", sys)) return fail(*error);
  const tv::config_block& c = sys.cfg.config;

  for (const std::string& dir : {c.inbound_dir(), c.netmail_dir(), c.hatch_dir(), c.work_dir()})
    fs::create_directories(linux_dir_of(dir, false));
  // An empty path means that the setting is not used; there is no directory to make for it.
  for (const std::string& file : {c.pcboard_dat_path(), c.semaphore_file(), c.unauthorized_file()})
    if (!file.empty()) fs::create_directories(linux_dir_of(file, true));
  for (const sample_area& a : sys.areas) {
    fs::create_directories(linux_dir_of(a.record.file_dir(), false));
    fs::create_directories(linux_dir_of(a.record.list_file(), true));
    // Opening for append creates a missing list and keeps the content of one that is already
    // there; the stream closes at the end of the statement.
    std::ofstream(tv::path_resolve(a.record.list_file()), std::ios::app);
  }
  fs::copy_file(source + "/PCBOARD.DAT", tv::path_resolve(c.pcboard_dat_path()), fs::copy_options::overwrite_existing);
  // The upload log, line 46 of PCBOARD.DAT, gets its directory too.
  std::ifstream pcb(source + "/PCBOARD.DAT");
  std::string upload_log;
  for (int n = 1; n <= 46 && std::getline(pcb, upload_log); ++n) {
  }
  // Without this a line holding only a CR would look like a path in the test below.
  if (!upload_log.empty() && upload_log.back() == '\r') upload_log.pop_back();
  if (!upload_log.empty()) fs::create_directories(linux_dir_of(upload_log, true));
  if (!c.unauthorized_file().empty())
    fs::copy_file(source + "/UNAUTH.TXT", tv::path_resolve(c.unauthorized_file()),
                  fs::copy_options::overwrite_existing);

  fs::create_directories(target);
  tv::store_state st;
  // The data paths are built from the directory with a closing slash: "prog" is passed on as
  // "prog/".
  st.paths = tv::data_paths_in(fs::path(target).string() + "/");
  if (!tv::config_create(st.paths.config, sys.cfg)) return fail("cannot create " + st.paths.config);
  if (!tv::data_files_load(st)) return fail("cannot create the record files in " + target);
  // The loops here work on copies, because the add functions take a pointer to a record they may
  // change. Feeds and nodes go in before the areas, whose lines refer to a feed and to links by
  // number.
  for (tv::feed_record f : sys.feeds)
    if (!tv::feed_add(st, &f)) return fail("cannot add a feed");
  for (tv::node_record n : sys.nodes)
    if (!tv::node_add(st, &n)) return fail("cannot add a node");
  for (sample_area a : sys.areas) {
    const uint32_t number = tv::area_add(st, &a.record);
    // The order counts: number 0 means that the area was not added, and || stops there, so no drop
    // block or drops are made for it. The block comes before the drops of the same area.
    if (!number || !tv::drop_block_add(st, number) || !tv::drops_add(st, {number}, a.links))
      return fail("cannot add area " + a.record.tag());
  }

  // The inbound TICs and their files, as a mailer would leave them.
  const std::string inbound = linux_dir_of(c.inbound_dir(), false);
  for (const auto& e : fs::directory_iterator(source + "/inbound"))
    fs::copy_file(e.path(), fs::path(inbound) / e.path().filename(), fs::copy_options::overwrite_existing);
  return 0;
}

std::string attributes_text(uint16_t a) {
  static const std::pair<uint16_t, const char*> bits[] = {
      {tv::netmail_private, "private"},    {tv::netmail_crash, "crash"},         {tv::netmail_received, "received"},
      {tv::netmail_file_attached, "file"}, {tv::netmail_kill_sent, "kill-sent"}, {tv::netmail_local, "local"},
      {tv::netmail_hold, "hold"},
  };
  // The whole value comes first in hex, so bits that have no name in the table can still be seen.
  std::string out = tv::fmt("0x%04X", static_cast<unsigned>(a));
  for (const auto& [bit, name] : bits)
    if (a & bit) out += std::string(" ") + name;
  return out;
}

// One block per message, in number order: addresses, names, subject and
// attributes.
int netmail_show(const std::string& dir) {
  // Keyed by number, so 2.msg comes before 10.msg; sorted as text they would stand the other way
  // round.
  std::map<long, fs::path> messages;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // More than four characters means that something stands before the extension, and it keeps the
    // substr position in range.
    if (name.size() > 4 && (name.substr(name.size() - 4) == ".msg" || name.substr(name.size() - 4) == ".MSG"))
      messages[std::strtol(name.c_str(), nullptr, 10)] = e.path();
  }
  for (const auto& [number, path] : messages) {
    std::ifstream in(path, std::ios::binary);
    tv::netmail_header h;
    // Only the fixed header is read, not the message text. A file that is too short is reported
    // and the listing goes on.
    if (!in.read(reinterpret_cast<char*>(h.data()), tv::netmail_header::size)) {
      std::printf("%s: shorter than a header\n", path.filename().c_str());
      continue;
    }
    const tv::fido_address o = h.orig(), d = h.dest();
    std::printf("%s  %s -> %s  %s\n", path.filename().c_str(), tv::addr_to_text(o.zone, o.net, o.node, o.point).c_str(),
                tv::addr_to_text(d.zone, d.net, d.node, d.point).c_str(), h.date_time().c_str());
    std::printf("    from: %s\n    to:   %s\n    subject: %s\n    attributes: %s\n", h.from_user().c_str(),
                h.to_user().c_str(), h.subject().c_str(), attributes_text(h.attribute()).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--netmail") return netmail_show(args[1]);
  if (args.size() == 2) {
    // The filesystem calls and std::stoul report failure by throwing; here that becomes a message
    // and exit code 1.
    try {
      return sample_make(args[0], args[1]);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  std::fprintf(stderr,
               "usage: make_sample <data/sample> <program directory>   lay out the sample system\n"
               "       make_sample --netmail <netmail directory>       show the headers of its netmail\n");
  // Wrong usage has its own exit code, apart from the 1 of a run that failed.
  return 2;
}
