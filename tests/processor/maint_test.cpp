// Maintenance requests through the phase: recognition, identification,
// the subject options and body commands, the link changes, the forward
// files sent to the feeds, and the responses read back from the netmail
// directory.
#include "processor/maint.h"

#include <gtest/gtest.h>

#include <functional>

#include "processor/responses.h"
#include "tests/processor/maint_fixture.h"

namespace tv {
namespace {

using test::request_msg;
using test::text_of;

const fido_address own_aka{2, 250, 100, 0};
const fido_address second_aka{2, 250, 101, 0};
const fido_address ann{2, 250, 10, 0};

std::string footer() { return response_footer(); }

class MaintPhase : public test::MaintSystem {};

struct recognition_case {
  const char* name;
  std::string to;
  fido_address dest;
  uint16_t attribute;
  size_t cut_to;  // 0: the whole file
  bool answered;
};

void PrintTo(const recognition_case& c, std::ostream* os) { *os << c.name; }

class MaintRecognition : public test::MaintSystem, public ::testing::WithParamInterface<recognition_case> {};

TEST_P(MaintRecognition, OnlyARequestToAnAliasAtAnOwnAkaIsAnswered) {
  const recognition_case& c = GetParam();
  start();
  aka_record second;
  second.set_number(2);
  second.set_zone(second_aka.zone);
  second.set_net(second_aka.net);
  second.set_node(second_aka.node);
  ASSERT_EQ(aka_put(state.store, &second), 1);
  add_node(ann, "SECRET");

  request_msg m;
  m.to = c.to;
  m.dest = c.dest;
  m.attribute = c.attribute;
  std::string bytes = test::request_bytes(m);
  if (c.cut_to) bytes.resize(c.cut_to);
  const std::string path = dir / "NETMAIL/1.msg";
  test::write_file(path, bytes);

  EXPECT_EQ(maint_requests_process(state), 1);
  std::vector<test::stored_msg> out = messages_from(2);
  if (!c.answered) {
    EXPECT_EQ(test::read_file(path), bytes);  // closed unchanged
    EXPECT_TRUE(out.empty());
    return;
  }
  ASSERT_EQ(subjects(out), std::vector<std::string>{"Maint Response"});
  EXPECT_EQ(out[0].header.orig(), c.dest);  // answered from the AKA it was sent to
  EXPECT_EQ(out[0].header.dest(), ann);
  std::string marked = bytes;
  marked[186] = static_cast<char>(marked[186] | 0x04);
  EXPECT_EQ(test::read_file(path), marked);  // only the received bit changed
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaintRecognition,
    ::testing::Values(recognition_case{"AliasInAnotherCase", "allfix", own_aka, 0x0001, 0, true},
                      recognition_case{"AliasAndASecondWord", "ALLFIX x", own_aka, 0x0001, 0, true},
                      recognition_case{"AliasBeforeAnAt", "Tolvan@2:250/100", own_aka, 0x0001, 0, true},
                      recognition_case{"AnotherAliasAtTheSecondAka", "  raid", second_aka, 0x0101, 0, true},
                      recognition_case{"AliasRunTogether", "ALLFIXx", own_aka, 0x0001, 0, false},
                      recognition_case{"NoAka", "ALLFIX", {2, 250, 999, 0}, 0x0001, 0, false},
                      recognition_case{"ReceivedBitSet", "ALLFIX", own_aka, 0x0005, 0, false},
                      recognition_case{"EmptyToName", "", own_aka, 0x0001, 0, false},
                      recognition_case{"ShorterThanAHeader", "ALLFIX", own_aka, 0x0001, 189, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct identity_case {
  const char* name;
  bool known;            // the requester is a node with `password` and flag C
  std::string password;
  uint8_t allow;         // new_node_allow
  std::string subject;
  std::vector<std::string> subjects;  // the responses in order
  uint16_t error;                     // the reason line of an Error Response
};

void PrintTo(const identity_case& c, std::ostream* os) { *os << c.name; }

class MaintIdentity : public test::MaintSystem, public ::testing::WithParamInterface<identity_case> {};

TEST_P(MaintIdentity, KnownNewAndRefusedRequesters) {
  const identity_case& c = GetParam();
  cfg.config.set_new_node_allow(c.allow);
  cfg.config.set_new_node_aka(1);
  cfg.config.set_new_node_level(25);
  cfg.config.set_new_node_flags(0x0A0);  // C and I
  cfg.config.set_new_node_send_tic(1);
  cfg.config.set_delete_maint_msgs(1);
  start();
  if (c.known) add_node(ann, c.password, 50, 0x020);
  request_msg m;
  m.from = "Nina New@2:250/10";
  m.subject = c.subject;
  const std::string path = put_request(1, m);

  maint_requests_process(state);
  std::vector<test::stored_msg> out = messages_from(2);
  ASSERT_EQ(subjects(out), c.subjects);
  node_record found;
  found.set_zone(ann.zone);
  found.set_net(ann.net);
  found.set_node(ann.node);
  lookup<uint16_t> made = node_find_by_address(state.store, &found);

  if (c.error) {
    // Refused: marked received and kept although requests are to be deleted.
    ASSERT_TRUE(test::exists(path));
    EXPECT_EQ(test::read_file(path)[186] & 0x04, 0x04);
    const test::stored_msg& e = out[0];
    EXPECT_EQ(e.body, test::as_body(fmt(msg_text_get(0xE505)) + fmt(msg_text_get(c.error), "2:250/10.0") + footer()));
    EXPECT_EQ(e.header.to_user(), c.known ? "Ann Node" : fmt(msg_text_get(0xE115)));
    EXPECT_EQ(e.header.attribute(), c.known ? 0x0103 : 0x0101);
    EXPECT_EQ(e.header.from_user(), fmt(msg_text_get(0xE114)));
    EXPECT_EQ(made.status, c.known ? lookup_status::found : lookup_status::none);
    return;
  }
  EXPECT_FALSE(test::exists(path));  // carried out, then deleted
  ASSERT_TRUE(made.found());
  if (c.known) return;
  // The new node: the configured defaults, the From-name, the subject's first word.
  EXPECT_EQ(found.password(), "NewPass");
  EXPECT_EQ(found.sysop(), "Nina New");
  EXPECT_EQ(found.level(), 25);
  EXPECT_EQ(found.flags(), 0x0A0);
  EXPECT_EQ(found.send_tic(), 1);
  EXPECT_EQ(found.aka(), 1);
  EXPECT_EQ(out[0].header.to_user(), "Nina New");
  EXPECT_EQ(out[0].header.attribute(), 0x0103);  // C and I ORed
  EXPECT_EQ(out[0].body, test::as_body(footer()));  // no welcome file: the footer alone
  EXPECT_NE(out[1].body.find("  %LIST requested\r"), std::string::npos) << out[1].body;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaintIdentity,
    ::testing::Values(
        identity_case{"UnknownAndNewNodesRefused", false, "", 0, "SECRET", {"Error Response"}, 0xE506},
        identity_case{"UnknownCreatedWithItsPassword", false, "", 1, "NewPass -L",
                      {"Welcome", "Maint Response", "Area List"}, 0},
        identity_case{"UnknownWithAnOptionForAPassword", false, "", 1, "-L", {"Error Response"}, 0xE507},
        identity_case{"UnknownWithoutASubject", false, "", 1, "", {"Error Response"}, 0xE507},
        identity_case{"WrongPassword", true, "SECRET", 1, "WRONG", {"Error Response"}, 0xE508},
        identity_case{"EightLettersInAnotherCaseAndMore", true, "ABCDEFGH", 0, "abcdefghij", {"Maint Response"}, 0},
        identity_case{"ThreeLettersAgainstFour", true, "ABC", 0, "abcd", {"Error Response"}, 0xE508},
        identity_case{"NoWordAndNoPassword", true, "", 0, "", {"Maint Response"}, 0},
        identity_case{"NoWordButAPassword", true, "SECRET", 0, "   ", {"Error Response"}, 0xE508}),
    [](const auto& info) { return std::string(info.param.name); });

// Every option and command in one request, with body lines ended by CR,
// by CR LF and by CR and a soft return: all read alike.
class MaintCommands : public test::MaintSystem, public ::testing::WithParamInterface<const char*> {};

TEST_P(MaintCommands, EveryOptionAndCommandWithTheRecordsTheyLeave) {
  start();
  const uint16_t me = add_node(ann, "SECRET", 50);
  const uint16_t other = add_node({2, 250, 20, 0}, "OTHER");
  const uint16_t uplink = add_feed({2, 250, 1, 0}, "FILEFIX", 1, "UPPW", 0x020);
  const uint16_t no_manager = add_feed({2, 250, 2, 0}, "", 0, "NOPW");
  const uint32_t area1 = add_area({"AREA1"});
  const uint32_t area2 = add_area({"AREA2"});
  const uint32_t area3 = add_area({"AREA3"});
  add_area({"AREA4", 100});
  add_area({"GONE", 0, false, true, 0, true, true});
  const uint32_t noblock = add_area({"NOBLOCK", 0, false, true, 0, false});
  const uint32_t area5 = add_area({"AREA5"});
  const uint32_t pass = add_area({"PASS", 0, true, false, uplink});
  const uint32_t passnoproc = add_area({"PASSNOPROC", 0, true, false, no_manager});
  const uint32_t passact = add_area({"PASSACT", 0, true, true, uplink});
  const uint32_t passf2 = add_area({"PASSF2", 0, true, true, no_manager});
  link(area3, other);
  link(area3, me);
  link(passact, me);
  link(passf2, me);

  request_msg m;
  m.subject = "secret -Q /u -h /? -X extra";
  m.line_end = GetParam();
  m.body = {"\x01MSGID: 2:250/10 12345678", "AREA1", "+AREA2", "-AREA3", " AREA4", "AREA4", "GONE", "NOBLOCK",
            "AREA1", "-AREA5", "-NOSUCH", "PASS", "PASSNOPROC", "-PASSACT", "-PASSF2", "%B", "%list",
            "%Password x NEWPW", "%P onlyone", "%A", "%I", "%Z", "--- tear line", "AREA6"};
  const std::string path = put_request(1, m);
  maint_requests_process(state);

  std::vector<test::stored_msg> out = messages_from(2);
  ASSERT_EQ(subjects(out), (std::vector<std::string>{"Maint Response", "Billing Report", "Help Request", "Area List",
                                                     "UPPW"}));
  std::string expected = fmt(msg_text_get(0xE505)) +
                         "  %QUERY linked requested\n  %UNLINKED requested\n  %HELP requested\n  %HELP requested\n";
  for (auto [number, tag] : std::vector<std::pair<uint16_t, const char*>>{
           {0xE12B, "AREA1"}, {0xE12B, "AREA2"}, {0xE123, "AREA3"}, {0xE128, "AREA4"}, {0xE126, "GONE"},
           {0xE12B, "NOBLOCK"}, {0xE127, "AREA1"}, {0xE123, "AREA5"}, {0xE121, "NOSUCH"}, {0xE12D, "PASS"},
           {0xE12B, "PASS"}, {0xE12A, "PASSNOPROC"}, {0xE123, "PASSACT"}, {0xE123, "PASSF2"}})
    expected += fmt(msg_text_get(number), tag);
  expected += "  %BILLING requested  %LIST requested\n";  // the billing line has no line end
  for (uint16_t number : {0xE509, 0xE50A, 0xE50C, 0xE50B}) expected += fmt(msg_text_get(number));
  expected += footer();
  EXPECT_EQ(out[0].body, test::as_body(expected));
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].header.to_user(), "Ann Node");
    EXPECT_EQ(out[i].header.attribute(), 0x0101);  // the node has no flavour flags
  }
  EXPECT_EQ(out[1].body_lines().front(), text_of(0xE730));
  EXPECT_EQ(out[2].body, test::as_body([] {
              std::string help;
              for (uint16_t n = 0xE700; n <= 0xE711; ++n) help += fmt(msg_text_get(n));
              return help + response_footer();
            }()));
  // The one forwarded request: both commands for the uplink, in their order.
  const test::stored_msg& fwd = out[4];
  EXPECT_EQ(fwd.body_lines(), (std::vector<std::string>{"+PASS", "-PASSACT"}));
  EXPECT_EQ(fwd.header.from_user(), "SYSOP");
  EXPECT_EQ(fwd.header.to_user(), "FILEFIX");
  EXPECT_EQ(fwd.header.orig(), own_aka);
  EXPECT_EQ(fwd.header.dest(), (fido_address{2, 250, 1, 0}));
  EXPECT_EQ(fwd.header.attribute(), 0x0103);
  EXPECT_EQ(fwd.kludge("PID"), out[0].kludge("PID"));

  // The records the commands left.
  using links = std::vector<uint16_t>;
  EXPECT_EQ(links_of(area1), links{me});
  EXPECT_EQ(links_of(area2), links{me});
  EXPECT_EQ(links_of(area3), links{other});
  EXPECT_EQ(links_of(noblock), links{me});
  EXPECT_EQ(links_of(area5), links{0});
  EXPECT_EQ(links_of(pass), links{me});
  EXPECT_EQ(links_of(passnoproc), links{0});
  EXPECT_EQ(links_of(passact), links{0});
  EXPECT_EQ(area(pass).active(), 1);
  EXPECT_EQ(area(passnoproc).active(), 0);
  EXPECT_EQ(area(passact).active(), 0);
  EXPECT_EQ(area(passf2).active(), 0);
  EXPECT_EQ(node(me).password(), "NEWPW");
  EXPECT_EQ(node(me).flags(), 0x100);
  EXPECT_EQ(node(other).password(), "OTHER");

  EXPECT_FALSE(test::exists(dir / "WORK/$RSP"));
  EXPECT_EQ(test::read_file(path)[186], 0x05);
  std::string log = this->log();
  EXPECT_NE(log.find("Maintenance Request received from 2:250/10.0\r\n"), std::string::npos);
  size_t first = log.find("Now Inactive passthru, forwarding drop request to feed\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find("Now Inactive passthru, forwarding drop request to feed\r\n", first + 1), std::string::npos);
  EXPECT_NE(log.find("deleted unsent"), std::string::npos) << log;  // the feed without a manager
  EXPECT_NE(log.find("Forwarding Maint Request to 2:250/1.0\r\n"), std::string::npos);
  for (const char* secret : {"SECRET", "secret", "UPPW", "NEWPW"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

INSTANTIATE_TEST_SUITE_P(LineEnds, MaintCommands, ::testing::Values("\r", "\r\n", "\r\x8D"),
                         [](const auto& info) {
                           std::string end = info.param;
                           return std::string(end == "\r" ? "Cr" : end == "\r\n" ? "CrLf" : "CrSoftReturn");
                         });

// Only CR ends a body line, so a tag may hold a line feed: what the
// requester wrote must not make a line of its own in the log or a control
// line in the response.
TEST_F(MaintPhase, ATagIsEchoedWithoutItsControlCharacters) {
  start();
  add_node(ann, "SECRET");
  request_msg m;
  m.body = {"FAKE\n03-04-99 09:05:03   Forged\x01" "FLAGS HLD", "-GONE\n\x01" "FLAGS HLD"};
  put_request(1, m);
  maint_requests_process(state);

  std::vector<test::stored_msg> out = messages_from(2);
  ASSERT_EQ(subjects(out), std::vector<std::string>{"Maint Response"});
  EXPECT_EQ(out[0].body, test::as_body(fmt(msg_text_get(0xE505)) +
                                       fmt(msg_text_get(0xE126), "FAKE?03-04-99 09:05:03   Forged?FLAGS HLD") +
                                       fmt(msg_text_get(0xE121), "GONE??FLAGS HLD") + footer()));
  std::string log = this->log();
  EXPECT_EQ(log.find("\n03-04-99 09:05:03   Forged"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x01'), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(20, ' ') + text_of(0xE121, "FAKE?03-04-99 09:05:03   Forged?FLAGS HLD")),
            std::string::npos) << log;
}

TEST_F(MaintPhase, FlavourOfTheResponsesIsOred) {
  start();
  const uint16_t me = add_node(ann, "SECRET");
  struct {
    uint16_t flags, maint;
  } cases[] = {{0x000, 0x0101}, {0x020, 0x0103}, {0x0C0, 0x0303}, {0x0A0, 0x0103}, {0x040, 0x0301}};
  long number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    node_record n = node(me);
    n.set_flags(c.flags);
    ASSERT_EQ(node_update(state.store, &n), 1);
    request_msg m;
    m.subject = "SECRET -H";
    put_request(number, m);
    maint_requests_process(state);
    std::vector<test::stored_msg> out = messages_from(number + 1);
    ASSERT_EQ(subjects(out), (std::vector<std::string>{"Maint Response", "Help Request"}));
    EXPECT_EQ(out[0].header.attribute(), c.maint);
    EXPECT_EQ(out[1].header.attribute(), 0x0101);  // help never carries a flavour
    number += 3;
  }
}

TEST_F(MaintPhase, WelcomeFileWithItsMacros) {
  test::write_file(dir / "WELCOME.TXT", "Welcome to @ADDRESS@ on @DATE@\n");
  cfg.config.set_new_node_allow(1);
  cfg.config.set_welcome_file(dir / "WELCOME.TXT");
  start();
  put_request(1, request_msg{});
  maint_requests_process(state);
  std::vector<test::stored_msg> out = messages_from(2);
  ASSERT_EQ(subjects(out), (std::vector<std::string>{"Welcome", "Maint Response"}));
  EXPECT_EQ(out[0].body, test::as_body("Welcome to 2:250/100 on 03-04-99\n" + footer()));
  EXPECT_EQ(test::read_file(dir / "WELCOME.TXT"), "Welcome to @ADDRESS@ on @DATE@\n");
}

// Two requests of one run for inactive areas of the same uplink, taken in
// message-number order (9.msg before 10.msg): one forwarded message with
// both commands, from AKA 1 since the feed names no AKA.
TEST_F(MaintPhase, RequestsOfOneRunShareTheForwardFileOfTheirFeed) {
  start();
  add_node(ann, "SECRET");
  add_node({2, 250, 20, 0}, "OTHER");
  const uint16_t uplink = add_feed({2, 250, 1, 0}, "FILEFIX", 1, "UPPW", 0x040, 9);
  add_area({"ONE", 0, true, false, uplink});
  add_area({"TWO", 0, true, false, uplink});
  request_msg first, second;
  first.body = {"ONE"};
  second.orig = {2, 250, 20, 0};
  second.subject = "OTHER";
  second.body = {"TWO"};
  put_request(10, first);
  put_request(9, second);
  maint_requests_process(state);

  std::vector<test::stored_msg> out = messages_from(11);
  ASSERT_EQ(subjects(out), (std::vector<std::string>{"Maint Response", "Maint Response", "UPPW"}));
  EXPECT_EQ(out[0].header.dest(), second.orig);
  EXPECT_EQ(out[2].body_lines(), (std::vector<std::string>{"+TWO", "+ONE"}));
  EXPECT_EQ(out[2].header.orig(), own_aka);
  EXPECT_EQ(out[2].header.attribute(), 0x0301);  // hold
}

// Forward files of 600 and of 500 lines go in messages of at most 250;
// other files of the directory are deleted with a log line.
TEST_F(MaintPhase, ForwardFilesInPiecesAndStrayFilesDeleted) {
  start();
  add_feed({2, 250, 1, 0}, "FILEFIX", 1, "UPPW");
  struct {
    int lines;
    std::vector<size_t> pieces;
  } cases[] = {{600, {250, 250, 100}}, {500, {250, 250, 0}}};
  long from = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    test::make_dirs(dir / "WORK/$RSP");
    std::string lines;
    for (int i = 0; i < c.lines; ++i) lines += fmt("+TAG%d\r\n", i);
    test::write_file(dir / "WORK/$RSP/AFIX0001.FWD", lines);
    test::write_file(dir / "WORK/$RSP/AFIXZZZZ.FWD", "+LOST\r\n");
    test::write_file(dir / "WORK/$RSP/NOTES.TXT", "x");
    maint_requests_process(state);
    std::vector<test::stored_msg> out = messages_from(from);
    ASSERT_EQ(out.size(), c.pieces.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].header.subject(), "UPPW");
      EXPECT_EQ(out[i].body_lines().size(), c.pieces[i]) << i;
    }
    EXPECT_EQ(out[0].body_lines().front(), "+TAG0");
    EXPECT_EQ(out[1].body_lines().front(), "+TAG250");
    EXPECT_FALSE(test::exists(dir / "WORK/$RSP"));
    EXPECT_FALSE(test::exists(dir / "WORK/TVAFWD.001"));
    from += static_cast<long>(out.size());
  }
  std::string log = this->log();
  EXPECT_NE(log.find("AFIXZZZZ.FWD is no forward file and is deleted"), std::string::npos) << log;
  EXPECT_NE(log.find("NOTES.TXT is no forward file and is deleted"), std::string::npos);
}

// The subject of a forwarded request holds at most 8 characters of the
// feed's password, even when its field in FEEDS.DAT has no NUL.
TEST_F(MaintPhase, ForwardedSubjectTakesEightCharactersOfThePassword) {
  start();
  feed_record f;
  f.set_zone(2);
  f.set_net(250);
  f.set_node(1);
  f.set_processor_name("FILEFIX");
  f.set_processor_type(1);
  f.set_password("ABCDEFGH");
  f.data()[feed_record::password_offset + 8] = 'I';
  ASSERT_NE(feed_add(state.store, &f), 0);
  test::make_dirs(dir / "WORK/$RSP");
  test::write_file(dir / "WORK/$RSP/AFIX0001.FWD", "+TAG\r\n");
  maint_requests_process(state);
  EXPECT_EQ(subjects(messages_from(0)), std::vector<std::string>{"ABCDEFGH"});
}

// An area list of 600 lines comes as three messages of 250, 250 and 100
// lines; one of exactly 500 lines as a third message with an empty body.
TEST_F(MaintPhase, AreaListsInPiecesOf250Lines) {
  start();
  add_node(ann, "SECRET");
  const size_t heading = 6;  // 0xE720 and 0xE722 to 0xE726 of an unlinked list
  struct {
    size_t areas;
    std::vector<size_t> pieces;
  } cases[] = {{500 - heading, {250, 250, 0}}, {600 - heading, {250, 250, 100}}};
  long number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.areas);
    std::string dat = std::string(16, '\0');
    for (size_t i = 1; i <= c.areas; ++i) {
      area_record a;
      a.set_number(static_cast<uint32_t>(i));
      a.set_tag(fmt("T%u", static_cast<unsigned>(i)));
      dat += std::string(reinterpret_cast<const char*>(a.data()), area_record::size);
    }
    dat[0] = static_cast<char>(c.areas & 0xFF);
    dat[1] = static_cast<char>(c.areas >> 8);
    test::write_file(dir / "AREAS.DAT", dat);
    request_msg m;
    m.subject = "SECRET -U";
    put_request(number, m);
    maint_requests_process(state);
    std::vector<test::stored_msg> out = messages_from(number + 1);
    ASSERT_EQ(out.size(), 1 + c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(out[1 + i].header.subject(), "Unlinked Areas");
      EXPECT_EQ(out[1 + i].body_lines().size(), c.pieces[i]) << i;
    }
    EXPECT_FALSE(test::exists(dir / "WORK/TVARLIST.001"));
    number += static_cast<long>(out.size()) + 1;
  }
}

// A Maint response that cannot be created leaves the request for the next
// run, which carries it out once.
TEST_F(MaintPhase, RequestLeftWhenItsResponseCannotBeCreated) {
  start();
  const uint16_t me = add_node(ann, "SECRET");
  const uint32_t area1 = add_area({"AREA1"});
  request_msg m;
  m.body = {"AREA1", "%P x NEWPW"};
  const std::string path = put_request(1, m);
  const std::string bytes = test::read_file(path);
  {
    test::IoFailGuard guard;
    io_fail(IoOp::open, "$QMZ0.$$$");
    maint_requests_process(state);
  }
  EXPECT_EQ(test::read_file(path), bytes);
  EXPECT_TRUE(messages_from(2).empty());
  EXPECT_EQ(links_of(area1), std::vector<uint16_t>{0});
  EXPECT_EQ(node(me).password(), "SECRET");
  EXPECT_NE(log().find("The Maint response cannot be created: the request is left for the next run"), std::string::npos);

  maint_requests_process(state);
  std::vector<test::stored_msg> out = messages_from(2);
  ASSERT_EQ(subjects(out), std::vector<std::string>{"Maint Response"});
  EXPECT_EQ(out[0].body, test::as_body(fmt(msg_text_get(0xE505)) + fmt(msg_text_get(0xE12B), "AREA1") +
                                       fmt(msg_text_get(0xE509)) + footer()));
  EXPECT_EQ(node(me).password(), "NEWPW");
}

// A billing report or an area list that cannot be written is not sent,
// and the log says so.
TEST_F(MaintPhase, ResponsesThatCannotBeWrittenAreLogged) {
  start();
  add_node(ann, "SECRET");
  add_area({"AREA1"});
  request_msg m;
  m.subject = "SECRET -L";
  m.body = {"%B"};
  put_request(1, m);
  {
    test::IoFailGuard guard;
    io_fail(IoOp::write, dir / "WORK/$RSP/$QMZ*.$$$");
    maint_requests_process(state);
  }
  EXPECT_EQ(subjects(messages_from(2)), std::vector<std::string>{"Maint Response"});
  std::string log = this->log();
  EXPECT_NE(log.find("The billing report for 2:250/10.0 could not be written"), std::string::npos) << log;
  EXPECT_NE(log.find("The Area List for 2:250/10.0 could not be written"), std::string::npos) << log;
  EXPECT_EQ(log.find("BILLING Report Sent"), std::string::npos);
  EXPECT_EQ(log.find("Area List Response Sent"), std::string::npos);
}

// A node look-up that fails is no unknown node: no answer, no new node,
// the request left for the next run.
TEST_F(MaintPhase, FailedNodeLookUpLeavesTheRequest) {
  cfg.config.set_new_node_allow(1);
  start();
  const std::string path = put_request(1, request_msg{});
  const std::string bytes = test::read_file(path);
  {
    test::IoFailGuard guard;
    io_fail(IoOp::open, "NODES.IDX");
    maint_requests_process(state);
  }
  EXPECT_EQ(test::read_file(path), bytes);
  EXPECT_TRUE(messages_from(2).empty());
  EXPECT_EQ(state.store.node_header.count(), 0);
  std::string log = this->log();
  EXPECT_NE(log.find("The node records cannot be read: the request is left for the next run"), std::string::npos);
  EXPECT_EQ(log.find("Node not defined"), std::string::npos);
}

// A forwarded request whose message cannot be written stays, with the
// directory, and goes out with the next run.
TEST_F(MaintPhase, UnsentForwardFileWaitsForTheNextRun) {
  start();
  add_node(ann, "SECRET");
  const uint16_t uplink = add_feed({2, 250, 1, 0}, "FILEFIX", 1, "UPPW");
  const uint32_t pass = add_area({"PASS", 0, true, false, uplink});
  request_msg m;
  m.body = {"PASS"};
  put_request(1, m);
  {
    test::IoFailGuard guard;
    io_fail(IoOp::rename, dir / "NETMAIL/3.msg");  // the forwarded request, after the Maint response
    maint_requests_process(state);
  }
  EXPECT_EQ(subjects(messages_from(2)), std::vector<std::string>{"Maint Response"});
  EXPECT_EQ(area(pass).active(), 1);
  EXPECT_EQ(test::read_file(dir / "WORK/$RSP/AFIX0001.FWD"), "+PASS\r\n");
  EXPECT_NE(log().find("they wait for the next run"), std::string::npos);

  maint_requests_process(state);
  std::vector<test::stored_msg> out = messages_from(3);
  ASSERT_EQ(subjects(out), std::vector<std::string>{"UPPW"});
  EXPECT_EQ(out[0].body_lines(), std::vector<std::string>{"+PASS"});
  EXPECT_FALSE(test::exists(dir / "WORK/$RSP"));
}

// What the reader must not take for a request: a stored message that is a
// link to a file outside the system (its target is neither read for a
// request nor marked received, and no node changes), and, with no netmail
// directory set, the messages of the current directory. Each is refused
// with its log line and nothing is answered.
TEST_F(MaintPhase, ALinkedMessageAndAnEmptyNetmailDirectoryAreRefused) {
  test::TempDir outside;
  request_msg m;
  m.body = {"%P x STOLEN"};
  const std::string bytes = test::request_bytes(m);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string target;  // the request that must stay as it is
    std::function<std::string()> line;
  } cases[] = {
      {"a link to a request outside",
       [&] {
         test::write_file(outside / "request.msg", bytes);
         ASSERT_EQ(symlink((outside / "request.msg").c_str(), (dir / "NETMAIL/1.msg").c_str()), 0);
       },
       outside / "request.msg",
       [&] { return " \376 Message " + dir / "NETMAIL/1.msg" + " is not a regular file: skipped\r\n"; }},
      {"no netmail directory set",
       [&] {
         state.store.cfg.config.set_netmail_dir("");
         test::write_file(dir / "1.msg", bytes);
       },
       dir / "1.msg", [] { return std::string(" \376 Maintenance requests are not read: no netmail directory is set\r\n"); }},
  };
  start();
  const uint16_t me = add_node(ann, "SECRET");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    test::ScopedCwd cwd(dir.path());
    const size_t logged = log().size();
    maint_requests_process(state);
    EXPECT_EQ(test::read_file(c.target), bytes);
    EXPECT_EQ(node(me).password(), "SECRET");
    // Nothing answered: no message but the refused one, here or in the current directory.
    for (const std::string& where : {dir / "NETMAIL", dir.path()}) {
      std::map<long, test::stored_msg> written = test::msgs_in(where);
      written.erase(1);
      EXPECT_TRUE(written.empty()) << where;
    }
    EXPECT_NE(log().find(c.line(), logged), std::string::npos) << log();
    state.store.cfg.config.set_netmail_dir(dir / "NETMAIL/");
    ::unlink((dir / "NETMAIL/1.msg").c_str());
  }
}

// The normal run answers the requests first.
TEST_F(MaintPhase, NormalRunAnswersTheRequests) {
  start();
  add_node(ann, "SECRET");
  put_request(1, request_msg{});
  EXPECT_EQ(run_program({}), 0);
  EXPECT_EQ(subjects(messages_from(2)), std::vector<std::string>{"Maint Response"});
  EXPECT_NE(log().find("Maintenance Request received from 2:250/10.0"), std::string::npos);
}

TEST(MaintForwardFiles, NameHoldsTheFeedInFourHexadecimalDigits) {
  message_file messages;
  ASSERT_TRUE(messages.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
  msg_file_use(&messages);
  maint_phase phase{"/work/$RSP/"};
  EXPECT_EQ(forward_file_path(phase, 10), "/work/$RSP/AFIX000A.FWD");
  EXPECT_EQ(forward_file_path(phase, 0xBEEF), "/work/$RSP/AFIXBEEF.FWD");
  msg_file_use(nullptr);
  EXPECT_EQ(forward_file_path(phase, 10), "/work/$RSP/AFIX000A.FWD");  // whatever the message file says

  struct {
    const char* name;
    std::optional<uint16_t> feed;
  } cases[] = {{"AFIX000A.FWD", 10},     {"afix00ff.fwd", 255},  {"AFIX00A.FWD", std::nullopt},
               {"AFIX000G.FWD", std::nullopt}, {"AFIX0001.FWDX", std::nullopt}, {"XFIX0001.FWD", std::nullopt},
               {"AFIX+001.FWD", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(forward_file_feed(c.name), c.feed) << c.name;
}

}  // namespace
}  // namespace tv
