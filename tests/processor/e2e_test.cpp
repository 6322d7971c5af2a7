// End-to-end runs of the file processor over a fixture system: archives
// made by the system's zip whose FILE_ID.DIZ the system's unzip extracts
// into the list entries, announcements posted into PCBoard bases and read
// back, and whole normal runs of the program through every phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "lib/environment.h"
#include "lib/format.h"
#include "lib/msgbase.h"
#include "lib/paths.h"
#include "processor/phases.h"
#include "processor/uptest.h"
#include "tests/processor/child_support.h"
#include "tests/processor/maint_fixture.h"
#include "tests/processor/road_fixture.h"
#include "tests/support/pcb_base_reader.h"

namespace tv {
namespace {

using test::exists;
using test::padded;
using test::read_file;
using test::write_file;
using Members = std::vector<std::pair<std::string, std::string>>;

const std::string today = "03-04-99";  // the fake clock's day

// The first line of a list entry: name 12, size 9 right-aligned, two
// blanks, date 8, two blanks, description 45.
std::string first_line(const std::string& name, size_t size, const std::string& date, const std::string& desc) {
  return padded(name, 12) + fmt("%9lu", static_cast<unsigned long>(size)) + "  " + date + "  " + padded(desc, 45);
}
std::string continuation(const std::string& desc) { return std::string(31, ' ') + "| " + desc; }

// The lines of an entry as a description list holds them.
std::string list_text(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The lines of `text`, cut at each line feed.
std::vector<std::string> lines_in(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Each of `parts` inside a line of `lines`, in order; a debug line that
// begins with its line end shares a line with the one before it.
::testing::AssertionResult in_order_within(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& parts) {
  auto at = lines.begin();
  for (const std::string& part : parts) {
    at = std::find_if(at, lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    if (at == lines.end()) {
      std::string all;
      for (const auto& l : lines) all += "  [" + l + "]\n";
      return ::testing::AssertionFailure() << "\"" << part << "\" missing or out of order in\n" << all;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

class EndToEnd : public test::RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    for (const char* d : {"FILES/ANN", "MSGS"}) test::make_dirs(dir / d);
  }

  // The archive that the system's zip makes of `members`, in their order.
  std::string zip_of(const Members& members) {
    EXPECT_TRUE(exists("/usr/bin/zip")) << "zip is a test package";
    const std::string stage = dir / "STAGE";
    std::filesystem::remove_all(stage);
    test::make_dirs(stage);
    std::vector<std::string> args = {"-q", "-X", stage + "/out.zip"};
    for (const auto& [name, bytes] : members) {
      write_file(stage + "/" + name, bytes);
      args.push_back(name);
    }
    test::RunResult r = test::run("/usr/bin/zip", args, stage);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return read_file(stage + "/out.zip");
  }

  // An inbound TIC and its data file `data`, with the data's CRC.
  void inbound_data(test::tic_spec t, const std::string& tic_name, const std::string& data) {
    t.crc = crc32_hex(crc32_block(data));
    write_file(dir / ("IN/" + tic_name), test::tic_spec_text(t));
    write_file(dir / ("IN/" + t.file), data);
  }

  // A normal area of feed 1 with its own list, announced into `base`.
  void announced_area(const char* tag, const std::string& base, const std::string& to, uint8_t is_private,
                      uint8_t echoed, const std::vector<uint16_t>& links = {}) {
    area(tag, 1, false, false, "FILES/ANN/", 1, links);
    area_record a;
    ASSERT_EQ(area_read_by_tag(state.store, &a, tag), lookup_status::found);
    a.set_msg_base(base);
    a.set_to_name(to);
    a.set_is_private(is_private);
    a.set_echoed(echoed);
    ASSERT_EQ(area_update(state.store, &a), 1);
  }
  // A new base with its index, as the BBS keeps them.
  std::string base(const std::string& name) {
    const std::string path = dir / ("MSGS/" + name);
    EXPECT_EQ(pcb_base_create(path), 1);
    EXPECT_EQ(pcb_index_create(path + ".IDX"), 1);
    return path;
  }

  // What a run left in the work directory, subdirectories and hidden files included.
  std::vector<std::string> work_left() const {
    std::vector<std::string> names;
    for (const DirEntry& e : dir_search(dir / "WORK/*.*", attr_subdir | attr_hidden)) names.push_back(e.name);
    return names;
  }

  // Runs the built tolvan2 through its link with the configuration as the
  // test set it; the in-process log is closed first.
  test::RunResult program(std::vector<std::string> args = {}) {
    EXPECT_TRUE(config_write(dir / "TOLVAN.CFG", state.store.cfg));
    hooks.reset();
    log_close(state);
    args.push_back(pcb_option());
    return dir.run("tolvan2", args, {{"PCBDAT", ""}, {"PCBDRIVE", ""}, {"PCBDIR", ""}});
  }
  scoped_temp_override temp_guard{state.temp_dir};
};

// FILE_ID.DIZ through the road: archives of the system's zip, the
// archiver line of the program name's set running the system's unzip.
class DizRun : public EndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(DizRun, FileIdDizFromRealArchivesDescribesTheirListEntries) {
  ASSERT_TRUE(exists("/usr/bin/unzip")) << "unzip is a test package";
  const bool os2 = GetParam();
  state.os2_named = os2;
  state.store.cfg.config.set_use_file_id_diz(1);
  // The other set's line extracts nothing.
  const std::string unzip = "unzip -o -qq -C @ARC@ FILE_ID.DIZ -d @DIR@",
                    other = "unzip -o -qq @ARC@ NOTHING.TXT -d @DIR@";
  state.store.cfg.archivers.set_os2_command(arc_unzip, os2 ? unzip : other);
  state.store.cfg.archivers.set_dos_command(arc_unzip, os2 ? other : unzip);

  std::string twenty;
  std::vector<std::string> twenty_lines;
  for (int i = 1; i <= 20; ++i) {
    twenty_lines.push_back(fmt("Line %d of the description, ", i) + std::string(40, static_cast<char>('a' + i)));
    twenty += twenty_lines.back() + "\r\n";
  }
  const std::string art = read_file(TV_SOURCE_DIR "/tests/fixtures/fsxnet/file_id.diz");
  const std::vector<std::string> art_lines = lines_in(art);
  ASSERT_EQ(art_lines.size(), 18u);

  // The archive without a FILE_ID.DIZ comes first, after a stale one was left.
  write_file(dir / "WORK/FILE_ID.DIZ", "The description of another file\r\n");
  const std::string nodiz = zip_of({{"README.TXT", "No description inside.\n"}});
  const std::string with20 = zip_of({{"README.TXT", "Twenty lines.\n"}, {"FILE_ID.DIZ", twenty}});
  // Its name in lower case, as Linux archivers often store it.
  const std::string fsx = zip_of({{"file_id.diz", art}, {"fsxnet.txt", "The fsxNet info pack.\n"}});
  test::tic_spec t;
  t.file = "NODIZ.ZIP";
  inbound_data(t, "1.TIC", nodiz);
  t.file = "TWENTY.ZIP";
  inbound_data(t, "2.TIC", with20);
  t.file = "FSXINFO.ZIP";
  inbound_data(t, "3.TIC", fsx);
  ASSERT_EQ(inbound_tics_process(state), 1);

  std::vector<std::string> want = {first_line("NODIZ.ZIP", nodiz.size(), today, "A test file"),
                                   continuation("First line"), continuation("Second line")};
  want.push_back(first_line("TWENTY.ZIP", with20.size(), today, twenty_lines[0].substr(0, 44)));
  for (size_t i = 1; i < 11; ++i) want.push_back(continuation(twenty_lines[i].substr(0, 44)));
  want.push_back(first_line("FSXINFO.ZIP", fsx.size(), today, art_lines[0]));
  for (size_t i = 1; i < 11; ++i) want.push_back(continuation(art_lines[i]));
  EXPECT_EQ(read_file(list_path("NORMAL")), list_text(want));
  EXPECT_EQ(work_left(), std::vector<std::string>{});
  EXPECT_EQ(read_file(dir / "FILES/NORMAL/FSXINFO.ZIP"), fsx);
}

INSTANTIATE_TEST_SUITE_P(ProgramName, DizRun, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Tolvan2TakesTheOs2Line" : "TolvanTakesTheDosLine";
});

// Three files into two areas that share a base (named in another case)
// and one with its own, with ANNOUNCE.HDR and without.
class AnnouncedRun : public EndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(AnnouncedRun, EachBaseGetsOneMessageWithItsAreasInTheOrderTheyReceived) {
  const bool with_header = GetParam();
  if (with_header) {
    write_file(dir / "ANNOUNCE.HDR", "New at @ADDRESS@ on @DATE@ @TIME@\n\n");
    program_paths_set(state, dir / "tolvan2");
  }
  const std::string main_base = base("MAIN"), other_base = base("OTHER");
  announced_area("FIRST", main_base, "Sysop", 1, 0);
  announced_area("SECOND", dir / "msgs/main", "SYSOP", 1, 0);
  announced_area("THIRD", other_base, "All", 0, 1, {1});
  // SECOND's file comes first: its heading leads.
  test::tic_spec t;
  t.area = "SECOND";
  t.file = "TWO.ZIP";
  inbound_data(t, "1.TIC", "the second area's file");
  t.area = "FIRST";
  t.file = "ONE.ZIP";
  t.extra = {"LDesc Third line"};
  inbound_data(t, "2.TIC", "the first area's file");
  t.area = "THIRD";
  t.file = "THREE.ZIP";
  t.extra = {};
  inbound_data(t, "3.TIC", "the third area's file");
  ASSERT_EQ(inbound_tics_process(state), 1);
  announcements_phase(state);

  auto heading = [&](const std::string& tag) {
    return lines_in(with_header ? fmt(msg_text_get(0xE5FF), tag) : fmt(msg_text_get(0xE600), today, tag));
  };
  std::vector<std::string> main_text, other_text;
  if (with_header) main_text = other_text = {"New at 2:201/330 on 03-04-99 09:05", ""};
  append(main_text, heading("SECOND"));
  append(main_text,
         {first_line("TWO.ZIP", 22, today, "A test file"), continuation("First line"), continuation("Second line")});
  append(main_text, heading("FIRST"));
  append(main_text, {first_line("ONE.ZIP", 21, today, "A test file"), continuation("First line"),
                     continuation("Second line"), continuation("Third line")});
  append(other_text, heading("THIRD"));
  append(other_text,
         {first_line("THREE.ZIP", 21, today, "A test file"), continuation("First line"), continuation("Second line")});

  struct Post {
    std::string base, to;  // the addressee of the target that came first
    std::vector<std::string> text;
    char status, echo;
  };
  for (const Post& p : {Post{main_base, "SYSOP", main_text, '~', ' '}, Post{other_base, "All", other_text, ' ', 'E'}}) {
    SCOPED_TRACE(p.base);
    test::StoredBase stored = test::read_base(p.base);
    ASSERT_EQ(stored.messages.size(), 1u);
    const pcb_msg_header& h = stored.messages[0].header;
    EXPECT_EQ(test::lines_of(stored.messages[0].body), p.text);
    EXPECT_EQ(h.status(), p.status);
    EXPECT_EQ(h.number(), 1.0f);
    EXPECT_EQ(h.date(), today);
    EXPECT_EQ(h.time(), "09:05");
    EXPECT_EQ(h.to(), padded(p.to, 25));
    EXPECT_EQ(h.from(), padded("TOLVAN@2:201/330", 25));
    EXPECT_EQ(h.subject(), padded("File Arrival(s)", 25));
    EXPECT_EQ(h.echo(), p.echo);
    EXPECT_EQ(stored.header.highest(), 1.0f);
    // The index: its empty first record, then the message's.
    std::vector<pcb_index_record> index = test::read_index(p.base + ".IDX");
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[1].offset(), static_cast<uint32_t>(stored.messages[0].offset));
    EXPECT_EQ(index[1].number(), 1u);
    EXPECT_EQ(index[1].to(), h.to());
    EXPECT_EQ(index[1].from(), h.from());
    EXPECT_EQ(index[1].status(), p.status);
    EXPECT_EQ(index[1].day(), pcb_date_to_days(today));
  }
  // The list entries were written whatever was announced.
  EXPECT_EQ(read_file(list_path("FIRST")),
            list_text({first_line("ONE.ZIP", 21, today, "A test file"), continuation("First line"),
                       continuation("Second line"), continuation("Third line")}));
  announce_cleanup_phase(state);
  EXPECT_EQ(work_left(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Header, AnnouncedRun, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "WithAnnounceHdr" : "WithoutAnnounceHdr";
});

// 450 lines into one base through the built program: three messages of at
// most 200 lines marked (1/3) to (3/3); a second run finds nothing left.
TEST_F(EndToEnd, TheProgramPostsALongAnnouncementInThreeMessages) {
  write_file(dir / "ANNOUNCE.HDR", "New files arrived\n");
  // The list's dates from the TICs, so that the text does not depend on the day.
  state.store.cfg.config.set_use_archive_date(1);
  const std::string long_base = base("LONG");
  announced_area("LONG", long_base, "All", 0, 1);
  std::vector<std::string> want = {"New files arrived"};
  append(want, lines_in(fmt(msg_text_get(0xE5FF), "LONG")));
  for (int n = 0; n < 41; ++n) {
    test::tic_spec t;
    t.area = "LONG";
    t.file = fmt("FILE%02d.ZIP", n);
    const std::string data = "the data of " + t.file;
    want.push_back(first_line(t.file, data.size(), "01-01-99", "A test file"));
    append(want, {continuation("First line"), continuation("Second line")});
    // Entries of 11 lines, the last of 6: 450 lines in all.
    for (int k = 3; k <= (n < 40 ? 10 : 5); ++k) {
      t.extra.push_back(fmt("LDesc Line %d of %s", k, t.file));
      want.push_back(continuation(fmt("Line %d of %s", k, t.file)));
    }
    inbound_data(t, fmt("FILE%02d.TIC", n), data);
  }
  ASSERT_EQ(want.size(), 450u);

  test::RunResult r = program();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const test::StoredBase stored = test::read_base(long_base);
  ASSERT_EQ(stored.messages.size(), 3u);
  const std::vector<pcb_index_record> index = test::read_index(long_base + ".IDX");
  ASSERT_EQ(index.size(), 4u);  // the empty first record and one per message
  std::vector<std::string> got;
  const size_t sizes[] = {200, 200, 50};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const pcb_msg_header& h = stored.messages[i].header;
    EXPECT_EQ(h.subject(), fmt("File Arrivals       (%zu/3)", i + 1));
    EXPECT_EQ(h.number(), static_cast<float>(i + 1));
    EXPECT_EQ(h.to(), padded("All", 25));
    EXPECT_EQ(h.from(), padded("TOLVAN@2:201/330", 25));
    EXPECT_EQ(h.status(), ' ');
    EXPECT_EQ(h.echo(), 'E');
    EXPECT_NE(pcb_date_to_days(h.date()), 0) << h.date();
    const std::vector<std::string> lines = test::lines_of(stored.messages[i].body);
    EXPECT_EQ(lines.size(), sizes[i]);
    append(got, lines);
    EXPECT_EQ(index[i + 1].offset(), static_cast<uint32_t>(stored.messages[i].offset));
    EXPECT_EQ(index[i + 1].number(), i + 1);
    EXPECT_EQ(index[i + 1].to(), h.to());
    EXPECT_EQ(index[i + 1].day(), pcb_date_to_days(h.date()));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(stored.header.highest(), 3.0f);
  EXPECT_EQ(work_left(), std::vector<std::string>{});

  const std::string posted = read_file(long_base);
  r = program();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(long_base), posted);
  EXPECT_EQ(work_left(), std::vector<std::string>{});
}

// One normal run of the built program through every phase: a maintenance
// request, an accepted and a refused TIC, the announcement, the orphan
// deletion and the upload test with the recording program.
TEST_F(EndToEnd, ANormalRunGoesThroughEveryPhaseInOrder) {
  test::Recorder rec;
  config_block& c = state.store.cfg.config;
  // Once per placed file, so that the run's arguments name it.
  c.set_test_batch_type(uptest_each_file);
  c.set_test_batch_file(rec.link());
  c.set_delete_orphans(1);
  const std::string news = base("NEWS");
  area_record normal;
  ASSERT_EQ(area_read_by_tag(state.store, &normal, "NORMAL"), lookup_status::found);
  normal.set_msg_base(news);
  normal.set_to_name("All");
  ASSERT_EQ(area_update(state.store, &normal), 1);

  test::request_msg request;
  request.from = "Node One";
  request.subject = "N1PW";
  request.orig = {2, 201, 10, 0};
  request.dest = {2, 201, 330, 0};
  request.body = {"%LIST"};
  write_file(dir / "NETMAIL/1.msg", test::request_bytes(request));
  write_file(dir / "OUT/ORPHAN.ZIP", "attached by no netmail");
  inbound(test::tic_spec{}, "A.TIC");
  test::tic_spec stranger;
  stranger.from = "2:999/1";
  stranger.file = "OTHER.ZIP";
  inbound(stranger, "B.TIC", "OTHER.ZIP", "other");

  test::RunResult r = program({"-D"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(in_order_within(
      log_lines(),
      {"Processing area maintenance requests", "Maintenance Request received from 2:201/10.0",
       "Processing inbound TIC files", "   \xFB FILE.ZIP accepted into NORMAL",
       "   X OTHER.ZIP: sender 2:999/1 is neither a feed nor a node", "Announcements: assembling and posting",
       "Done", "Deleting orphan files from the holding directory", "Tolvan is done",
       "Upload test: running the test program", "Upload test: work directory removed",
       "Final clean-up of the work directories", "Ending with errorlevel 0"}));

  // What each phase left: the request and its responses, the attaches and
  // the refusal's answer.
  std::vector<std::string> subjects;
  for (const auto& [n, m] : netmails()) subjects.push_back(m.header.subject());
  ASSERT_EQ(subjects.size(), 7u);
  EXPECT_EQ(subjects[3].rfind(dir / "OUT/TV", 0), 0u) << subjects[3];
  subjects[3] = "the TIC";
  EXPECT_EQ(subjects, (std::vector<std::string>{"N1PW", "Maint Response", "Area List", "the TIC", dir / "OUT/FILE.ZIP",
                                                dir / "OUT/FILE.ZIP", "Unauthorized File Response"}));
  EXPECT_FALSE(exists(dir / "IN/A.TIC"));
  EXPECT_TRUE(exists(dir / "IN/B.UNA"));
  EXPECT_TRUE(exists(dir / "IN/OTHER.ZIP"));
  const test::StoredBase posted = test::read_base(news);
  ASSERT_EQ(posted.messages.size(), 1u);
  EXPECT_EQ(test::lines_of(posted.messages[0].body).back(), continuation("Second line"));
  EXPECT_FALSE(exists(dir / "OUT/ORPHAN.ZIP"));
  EXPECT_TRUE(exists(dir / "OUT/FILE.ZIP"));
  const std::vector<test::recorded_run> runs = rec.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{dir / "FILES/NORMAL/FILE.ZIP", list_path("NORMAL"), "UPLOAD"}));
  EXPECT_EQ(work_left(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tv
