// The TIC writer: the PATH value, outbound TIC names, the lines of a TIC
// in their order, and sending with its holding copy and file attaches.
#include "processor/tic_send.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/format.h"
#include "lib/paths.h"
#include "tests/processor/road_fixture.h"

namespace tv {
namespace {

using test::exists;
using test::read_file;
using test::write_file;

TEST(PathLine, AddressSecondsAndUtcTextWithTwoDigitDays) {
  struct {
    std::time_t t;
    const char* want;
  } cases[] = {
      {915148800, "2:201/330 915148800 Fri Jan 01 00:00:00 1999 GMT"},
      {920538303, "2:201/330 920538303 Thu Mar 04 09:05:03 1999 GMT"},
      {1704067199, "2:201/330 1704067199 Sun Dec 31 23:59:59 2023 GMT"},
  };
  test::ScopedEnv tz("TZ", "EST5EDT");  // the text is UTC whatever the zone
  for (const auto& c : cases) EXPECT_EQ(path_line_make("2:201/330", c.t), c.want);
}

class TicSend : public test::RoadTest {
 protected:
  std::string out(const std::string& name) { return dir / ("OUT/" + name); }

  // The outgoing record as the road fills it for node 1.
  tic_record record() {
    tic_record r;
    r.area = "NORMAL";
    r.file = "FILE.ZIP";
    r.origin = "2:201/100";
    r.from = "2:201/330";
    r.to = "2:201/10";
    r.crc = test::road_crc();
    r.size = 1000;
    r.date = 915148800;
    r.desc = "A test file";
    r.pw = "N1PW";
    tic_path_alloc(r, 1);
    tic_path_set(r, 0, "2:201/330 920538300 Thu Mar 04 09:05:00 1999 GMT");
    tic_seenby_alloc(r, 2);
    tic_seenby_set(r, 0, "2:201/10");
    return r;
  }
  std::string data() {
    write_file(dir / "IN/FILE.ZIP", test::road_data());
    return dir / "IN/FILE.ZIP";
  }
};

TEST_F(TicSend, OutboundNamesFollowTheClockAndStepPastTakenNames) {
  const std::string o = dir / "OUT/";
  fake.set(0x12FFFFFE);
  EXPECT_EQ(tic_outbound_name(state, o), out("TVFFFFFE.TIC"));
  // Named in the same second: the next number, and FFFFFE is followed by 0.
  EXPECT_EQ(tic_outbound_name(state, o), out("TV0.TIC"));
  EXPECT_EQ(tic_outbound_name(state, o), out("TV1.TIC"));

  processor_state fresh;
  fake.set(0x12FFFFFF);  // FFFFFF gives 0 too
  EXPECT_EQ(tic_outbound_name(fresh, o), out("TV0.TIC"));
  write_file(out("TV0.TIC"), "");
  write_file(out("TV1.TIC"), "");
  EXPECT_EQ(tic_outbound_name(fresh, o), out("TV2.TIC"));

  // A later second starts from its own number again.
  fake.set(0x13000100);
  EXPECT_EQ(tic_outbound_name(fresh, o), out("TV100.TIC"));
}

// Another run that names outbound TICs in the same directory at the same
// time: a name found taken reads the directory's names again, once, and
// the writer goes on past all of them, however many; nothing of the other
// run's is written over.
TEST_F(TicSend, ANameTakenByAnotherRunReadsTheNamesAgainAndGoesOnPastThem) {
  const std::string o = dir / "OUT/";
  fake.set(0x12000100);
  std::string first, next;
  ASSERT_TRUE(outbound_tic_write(state, o, "ONE\n", first));
  EXPECT_EQ(first, out("TV100.TIC"));
  for (unsigned n = 0x101; n <= 0x101 + 300; ++n) write_file(out(fmt("TV%X.TIC", n)), "");
  const std::string linux_out = path_resolve(o);
  const unsigned long scans = io_dir_scans(linux_out.back() == '/' ? linux_out : linux_out + "/");
  ASSERT_TRUE(outbound_tic_write(state, o, "TWO\n", next));
  EXPECT_EQ(read_file(next), "TWO\r\n");
  const unsigned long number = std::strtoul(next.substr(out("TV").size()).c_str(), nullptr, 16);
  EXPECT_GT(number, 0x101u + 300);
  for (unsigned n = 0x101; n <= 0x101 + 300; ++n) EXPECT_EQ(read_file(out(fmt("TV%X.TIC", n))), "") << n;
  EXPECT_EQ(io_dir_scans(linux_out.back() == '/' ? linux_out : linux_out + "/"), scans + 1);
}

TEST_F(TicSend, LinesInTheirOrderWithTheReceivedRecordsLines) {
  tic_record r = record();
  r.replaces = "OLD.ZIP";
  r.release = 0;
  r.ldesc = {std::string("own ldesc")};
  tic_record rx;
  rx.ldesc = {std::string("First line"), std::nullopt, std::string("Second line")};
  rx.other_lines = {"App Foo 1.0", "X-Unknown\tvalue"};
  rx.path = {std::string("2:201/100 920538000 Thu Mar 04 09:00:00 1999 GMT")};
  rx.seenby = {std::string("2:201/100")};
  EXPECT_EQ(tic_text(r, &rx, true),
            "AREA NORMAL\nFILE FILE.ZIP\nORIGIN 2:201/100\nFROM 2:201/330\nTO 2:201/10\nCRC " + test::road_crc() +
                "\nREPLACES OLD.ZIP\nRELEASE 0\nSIZE 1000\nDATE 915148800\nDESC A test file\n"
                "LDESC First line\nLDESC Second line\nApp Foo 1.0\nX-Unknown\tvalue\nCREATED by TOLVAN 2.06\n"
                "PATH 2:201/100 920538000 Thu Mar 04 09:00:00 1999 GMT\n"
                "PATH 2:201/330 920538300 Thu Mar 04 09:05:00 1999 GMT\n"
                "SEENBY 2:201/100\nSEENBY 2:201/10\nPW N1PW\n");

  // Without a received record: the record's own LDESC; no TO line when
  // "Use To line" is off; "<none>" for a missing description, an empty
  // one stays empty; a line end in a value cannot start a line.
  r.replaces.reset();
  r.desc.reset();
  r.pw = "N1PW\nAREA OTHER";
  std::string text = tic_text(r, nullptr, false);
  EXPECT_NE(text.find("FROM 2:201/330\nCRC "), std::string::npos) << text;
  EXPECT_NE(text.find("DESC <none>\nLDESC own ldesc\nCREATED"), std::string::npos) << text;
  EXPECT_NE(text.find("PW N1PW AREA OTHER\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("REPLACES"), std::string::npos);
  r.desc = "";
  EXPECT_NE(tic_text(r, nullptr, false).find("\nDESC \n"), std::string::npos);
}

TEST_F(TicSend, SendTicOffLeavesOnlyTheDataFilesAttach) {
  std::string name;
  ASSERT_EQ(tic_write_send(state, data(), record(), nullptr, name, false), 1);
  EXPECT_EQ(name, out("TVDE4CBC.TIC"));
  EXPECT_FALSE(exists(name));
  auto msgs = netmails();
  ASSERT_EQ(msgs.size(), 1u);
  const netmail_header& h = msgs.begin()->second.header;
  EXPECT_EQ(h.subject(), out("FILE.ZIP"));
  EXPECT_EQ(h.attribute(), 0x0191);
  EXPECT_EQ(h.from_user(), "Tolvan");
  EXPECT_EQ(h.to_user(), "Sysop");
  EXPECT_EQ(read_file(out("FILE.ZIP")), test::road_data());
}

TEST_F(TicSend, HoldingCopyIsReusedOnlyWhenItIsTheSameFile) {
  const std::string src = data();
  std::string name;
  // The same file already waits there: attached as it is.
  write_file(out("FILE.ZIP"), test::road_data());
  struct stat before;
  ASSERT_EQ(stat(out("FILE.ZIP").c_str(), &before), 0);
  ASSERT_EQ(tic_write_send(state, src, record(), nullptr, name, true), 1);
  struct stat after;
  ASSERT_EQ(stat(out("FILE.ZIP").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(netmails().size(), 2u);

  // Another file of that name that a stored message attaches stays, and
  // nothing is sent.
  state.holding_ready.clear();
  write_file(out("FILE.ZIP"), "an older file");
  const size_t before_msgs = netmails().size();
  EXPECT_EQ(tic_write_send(state, src, record(), nullptr, name, true), 0);
  EXPECT_EQ(read_file(out("FILE.ZIP")), "an older file");
  EXPECT_EQ(netmails().size(), before_msgs);

  // Once no message attaches it, it is replaced.
  for (const auto& [n, m] : netmails()) std::remove((dir / ("NETMAIL/" + std::to_string(n) + ".msg")).c_str());
  EXPECT_EQ(holding_copy_ensure(state, src, record()), holding_status::ready);
  EXPECT_EQ(read_file(out("FILE.ZIP")), test::road_data());
}

TEST_F(TicSend, AFailedDataAttachTakesBackTheTicAndItsMessage) {
  // A holding directory whose path leaves room in a netmail subject for
  // the TIC's name (TV5.TIC) but not for the data file's (ABCDEFGH.ZIP).
  const size_t room = 71 - (dir.path().size() + 1) - 8;  // "TV5.TIC" and a separator
  const std::string sub(room, 'h');
  test::make_dirs(dir / sub);
  state.store.cfg.config.set_hatch_dir(dir / (sub + "/"));
  ASSERT_LE((dir / (sub + "/TV5.TIC")).size(), 71u);
  write_file(dir / "IN/ABCDEFGH.ZIP", test::road_data());
  tic_record r = record();
  r.file = "ABCDEFGH.ZIP";
  fake.set(5);
  std::string name;
  EXPECT_EQ(tic_write_send(state, dir / "IN/ABCDEFGH.ZIP", r, nullptr, name, true), 0);
  EXPECT_FALSE(exists(name));
  EXPECT_TRUE(netmails().empty());
  EXPECT_NE(log().find(" is too long for a netmail subject of 71 characters; not sent"), std::string::npos);
}

TEST_F(TicSend, NothingIsSentForAHostileNameOrAMissingFile) {
  std::string name;
  tic_record r = record();
  r.file = "../CRC.DAT";
  EXPECT_EQ(tic_write_send(state, data(), r, nullptr, name, true), 0);
  EXPECT_EQ(tic_write_send(state, dir / "IN/NONE.ZIP", record(), nullptr, name, true), 0);
  EXPECT_TRUE(netmails().empty());
  EXPECT_FALSE(exists(dir / "CRC.DAT"));
}

TEST_F(TicSend, WhatTheWriterWritesTheReaderReadsBack) {
  tic_record r = record();
  r.replaces = "OLD*.ZIP";
  r.release = 915148800;
  r.ldesc = {std::string("  indented"), std::string("second")};
  tic_record back;
  ASSERT_EQ(tic_parse(tic_text(r, nullptr, true), back), 1);
  EXPECT_EQ(back.area, r.area);
  EXPECT_EQ(back.file, r.file);
  EXPECT_EQ(back.origin, r.origin);
  EXPECT_EQ(back.from, r.from);
  EXPECT_EQ(back.to, r.to);
  EXPECT_EQ(back.crc, r.crc);
  EXPECT_EQ(back.replaces, r.replaces);
  EXPECT_EQ(back.release, r.release);
  EXPECT_EQ(back.size, r.size);
  EXPECT_EQ(back.date, r.date);
  EXPECT_EQ(back.desc, r.desc);
  EXPECT_EQ(back.ldesc, r.ldesc);
  EXPECT_EQ(back.path, r.path);
  EXPECT_EQ(back.seenby, (tic_list{std::string("2:201/10")}));
  EXPECT_EQ(back.pw, r.pw);
  EXPECT_TRUE(back.other_lines.empty());
}

}  // namespace
}  // namespace tv
