// Debian's crashmail, an independent FTS-0001 tosser, scans netmail that
// our writer wrote and exports it: every message, its control lines and
// subjects, bodies given as files and as text, and every attached file;
// and the maintenance phase's own answer and forwarded request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "lib/format.h"
#include "lib/netmail.h"
#include "processor/maint.h"
#include "tests/processor/maint_fixture.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::exists;
using test::make_dirs;
using test::read_file;
using test::TempDir;
using test::write_file;

namespace fs = std::filesystem;

const char* const kCrashmail = "/usr/bin/crashmail";

struct Outgoing {
  std::string to_user, subject, destination;
  uint16_t attribute;
  std::string body;  // a body file's text, or empty for none
};

// The control lines of a stored message, each as "\x01...\r".
std::vector<std::string> control_lines(const std::string& msg) {
  std::vector<std::string> out;
  for (size_t at = msg.find('\x01', 190); at != std::string::npos; at = msg.find('\x01', at + 1)) {
    size_t cr = msg.find('\r', at);
    if (cr == std::string::npos) break;
    out.push_back(msg.substr(at, cr + 1 - at));
  }
  return out;
}

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }

// What one crashmail scan of a netmail directory made for the mailer.
struct Scan {
  std::string log;
  std::string packets;                // the packets (*.?ut) back to back
  std::multiset<std::string> flowed;  // the names that the flow files (*.?lo) send
};

// Writes crashmail's settings under `root` for the own address `own`, a
// route to each of `destinations` and the netmail directory `netmail`,
// runs its scan and collects what it wrote, in the zone outbounds beside
// OUTBOUND and below them. The scan must lose or bounce nothing.
Scan crashmail_scan(const std::string& root, const std::string& netmail, const std::string& own,
                    const std::vector<std::string>& destinations) {
  Scan scan;
  for (const char* d : {"in", "out", "temp", "createpkt", "packets"}) make_dirs(root + "/" + d);
  std::string config = fmt(
      "SYSOP \"Test Sysop\"\n"
      "LOGFILE \"%s/crashmail.log\"\nLOGLEVEL 6\n"
      "DUPEFILE \"%s/dupes\" 200\nSTATSFILE \"%s/stats\"\n"
      "INBOUND \"%s/in\"\nOUTBOUND \"%s/out\"\nTEMPDIR \"%s/temp\"\n"
      "CREATEPKTDIR \"%s/createpkt\"\nPACKETDIR \"%s/packets\"\n"
      "FILEATTACH \"*:*/*.*\"\n"
      "AKA %s\nDOMAIN \"FidoNet\"\n",
      root, root, root, root, root, root, root, root, own);
  for (const auto& d : destinations) config += fmt("NODE %s \"\" \"\"\nROUTE \"%s\" \"%s\" %s\n", d, d, d, own);
  config += fmt("NETMAIL \"NETMAIL\" %s MSG \"%s\"\n", own, netmail);
  write_file(root + "/crashmail.prefs", config);

  test::RunResult r = test::run(kCrashmail, {"SETTINGS", root + "/crashmail.prefs", "SCAN"}, root);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  scan.log = read_file(root + "/crashmail.log");
  for (const char* bad : {"lost", "ounced", "BAD"}) EXPECT_EQ(scan.log.find(bad), std::string::npos) << bad << "\n" << scan.log;

  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    std::string file = e.path().string();
    if (ext.size() == 4 && ext.substr(2) == "ut") scan.packets += read_file(file);
    if (ext.size() == 4 && ext.substr(2) == "lo") {
      std::string flow = read_file(file);
      for (size_t pos = 0; pos < flow.size();) {
        size_t end = flow.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = flow.size();
        std::string line = flow.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        if (line[0] == '^' || line[0] == '#' || line[0] == '~') line.erase(0, 1);
        scan.flowed.insert(file_name_of(line));
        EXPECT_TRUE(exists(line)) << line;
      }
    }
  }
  return scan;
}

TEST(Crashmail, ExportsOurNetmailAndItsAttachedFiles) {
  ASSERT_TRUE(exists(kCrashmail)) << "crashmail is missing: apt-get install crashmail";
  TempDir root;
  for (const char* d : {"netmail", "files"}) make_dirs(root / d);
  // crashmail keeps its high-water mark in 1.msg and exports nothing below
  // 2: the placeholder makes our first message 2.msg.
  write_file(root / "netmail/1.msg", "");
  write_file(root / "files/TOLVAN206.ZIP", "archive bytes");
  write_file(root / "files/TV1A2B3C.TIC", "Area TESTAREA\r\nFile TOLVAN206.ZIP\r\n");

  const std::string own = "1:234/56";
  const std::vector<std::string> destinations = {"2:201/100", "2:201/200.7", "1:234/1"};
  std::vector<Outgoing> messages = {
      {"Sysop One", root / "files/TV1A2B3C.TIC", "2:201/100", 0x0191, ""},
      {"Sysop One", root / "files/TOLVAN206.ZIP", "2:201/100", 0x0191, ""},
      {"Point Seven", root / "files/TOLVAN206.ZIP", "2:201/200.7", 0x0191, ""},
      {"Point Seven", "Maint Response", "2:201/200.7", 0x0101, "Area TESTAREA linked.\nBye.\n"},
      {"Local Sysop", "Accounting Report", "1:234/1", 0x0103, "Bytes sent: 13\n"},
      {"Local Sysop", "Welcome", "1:234/1", 0x0101, ""},
  };
  // One writer for the run, as the processor keeps one; bodies come as
  // files and as text.
  netmail_writer writer(root / "netmail/");
  std::vector<std::string> written;
  for (size_t i = 0; i < messages.size(); ++i) {
    const Outgoing& m = messages[i];
    netmail_body body;
    if (!m.body.empty() && i % 2 == 0) {
      write_file(root / ("body" + std::to_string(i)), m.body);
      body = netmail_body::from_file(root / ("body" + std::to_string(i)));
    } else if (!m.body.empty()) {
      body = netmail_body::from_text(m.body);
    }
    netmail_fields f{"Tolvan", m.to_user, m.subject, addr_from_text(own), addr_from_text(m.destination), m.attribute};
    std::optional<std::string> path = writer.write(f, body, "TOLVAN 2.06", "DIR");
    ASSERT_EQ(path, root / ("netmail/" + std::to_string(i + 2) + ".msg"));
    written.push_back(read_file(*path));
  }

  Scan scan = crashmail_scan(root.path(), root / "netmail", own, destinations);
  EXPECT_NE(scan.log.find(fmt("%u messages exported", messages.size())), std::string::npos) << scan.log;
  const std::string& packets = scan.packets;
  ASSERT_FALSE(packets.empty());

  std::multiset<std::string> attached;
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(messages[i].subject);
    std::vector<std::string> lines = control_lines(written[i]);
    for (const char* kludge : {"\x01INTL ", "\x01MSGID ", "\x01PID: ", "\x01" "FLAGS "}) {
      auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(kludge, 0) == 0; });
      ASSERT_NE(it, lines.end()) << kludge;
      EXPECT_NE(packets.find(*it), std::string::npos) << *it;
    }
    bool attach = (messages[i].attribute & netmail_file_attached) != 0;
    // A packet carries a file attach's bare file name as its subject.
    std::string subject = attach ? file_name_of(messages[i].subject) : messages[i].subject;
    EXPECT_NE(packets.find(std::string("\0", 1) + subject + std::string("\0", 1)), std::string::npos);
    if (attach) attached.insert(file_name_of(messages[i].subject));
    std::string body = messages[i].body;
    std::replace(body.begin(), body.end(), '\n', '\r');
    if (!body.empty()) {
      EXPECT_NE(packets.find(body), std::string::npos) << body;
    }
  }
  EXPECT_EQ(scan.flowed, attached);
}

// The maintenance phase's own messages: the Maint response to a node's
// request and the request forwarded to the manager of the area's feed.
class CrashmailMaint : public test::MaintSystem {};

TEST_F(CrashmailMaint, ExportsAMaintResponseAndAForwardedRequest) {
  ASSERT_TRUE(exists(kCrashmail)) << "crashmail is missing: apt-get install crashmail";
  cfg.config.set_main_zone(1);
  cfg.config.set_main_net(234);
  cfg.config.set_main_node(56);
  cfg.config.set_delete_maint_msgs(1);  // the request itself is not for crashmail
  start();
  add_node({2, 201, 100, 0}, "SECRET", 50, 0x020, "Sysop One");
  const uint16_t uplink = add_feed({2, 201, 1, 0}, "FILEFIX", 1, "UPPW");
  add_area({"PASS", 0, true, false, uplink});
  write_file(dir / "NETMAIL/1.msg", "");  // crashmail's high-water mark
  test::request_msg m;
  m.orig = {2, 201, 100, 0};
  m.dest = {1, 234, 56, 0};
  m.body = {"PASS"};
  put_request(2, m);
  maint_requests_process(state);
  std::vector<test::stored_msg> out = messages_from(2);
  ASSERT_EQ(subjects(out), (std::vector<std::string>{"Maint Response", "UPPW"}));

  Scan scan = crashmail_scan(dir.path(), dir / "NETMAIL", "1:234/56", {"2:201/100", "2:201/1"});
  EXPECT_NE(scan.log.find("2 messages exported"), std::string::npos) << scan.log;
  for (const test::stored_msg& msg : out) {
    SCOPED_TRACE(msg.header.subject());
    for (const std::string& line : msg.control) EXPECT_NE(scan.packets.find("\x01" + line + "\r"), std::string::npos) << line;
    EXPECT_NE(scan.packets.find(std::string("\0", 1) + msg.header.to_user() + std::string("\0", 1)), std::string::npos);
    EXPECT_NE(scan.packets.find(std::string("\0", 1) + msg.header.subject() + std::string("\0", 1)), std::string::npos);
    EXPECT_NE(scan.packets.find(msg.body), std::string::npos) << msg.body;
  }
  EXPECT_NE(scan.packets.find("+PASS\r"), std::string::npos);
}

}  // namespace
}  // namespace tv
