// FILE_ID.DIZ: reading it as a description, and extracting it from real
// ZIP archives with the system's unzip.
#include "processor/diz.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "kit/kit.h"
#include "lib/crc32.h"
#include "lib/paths.h"
#include "processor/placement.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

// Checks how a description is read from a plain file and how the system's unzip gets one out of an
// archive. The archives are put together in memory from little-endian numbers, written to a
// temporary directory and passed to diz_extract, whose result is compared with text worked out in
// the test. SetUp creates the work directory and sets the archiver line before a test body runs,
// and some bodies then change those settings. Several tests end by looking for files left in the
// work directory.
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xFFFF));
  put16(out, static_cast<uint16_t>(v >> 16));
}

// A ZIP archive whose members are stored without compression; a member
// named in `links` is a Unix symbolic link to the path its data holds.
std::string zip_stored(const std::vector<std::pair<std::string, std::string>>& members,
                       const std::set<std::string>& links = {}) {
  // Both parts grow together: `local` takes a member's header, name and data, `central` its
  // directory entry. The entry must tell where the header starts, so the offset is taken before
  // anything of the member is appended. After a first member readme.txt holding "hello\n", the
  // next offset is 30 + 10 + 6 = 46.
  std::string local, central;
  for (const auto& [name, data] : members) {
    const uint32_t crc = crc32_block(data), offset = static_cast<uint32_t>(local.size());
    const auto size = static_cast<uint32_t>(data.size());
    const auto name_size = static_cast<uint16_t>(name.size());
    put32(local, 0x04034B50);
    // Version needed, flags, method 0 for stored, time and date. 0x21 is 1 January 1980: month and
    // day count from 1, so a zero would be no date.
    for (uint16_t v : {uint16_t{10}, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0x21}}) put16(local, v);
    // Stored data keeps its length, so the packed and the unpacked size are the same number.
    for (uint32_t v : {crc, size, size}) put32(local, v);
    put16(local, name_size);
    put16(local, 0);
    local += name + data;
    const bool link = links.count(name) != 0;
    put32(central, 0x02014B50);
    // Made by Unix (3) for a link, so that its mode in the external attributes counts.
    const uint16_t made_by = link ? uint16_t{0x0314} : uint16_t{20};
    for (uint16_t v : {made_by, uint16_t{10}, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0x21}})
      put16(central, v);
    for (uint32_t v : {crc, size, size}) put32(central, v);
    for (uint16_t v : {name_size, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}}) put16(central, v);
    put32(central, link ? 0xA1FF0000u : 0u);  // S_IFLNK | 0777 in the high half
    put32(central, offset);
    central += name;
  }
  std::string out = local + central;
  // The end record holds the member count twice, for this disk and for the whole archive. The
  // directory comes right after the local part, so its offset is local.size().
  put32(out, 0x06054B50);
  const auto count = static_cast<uint16_t>(members.size());
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, count, count}) put16(out, v);
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, static_cast<uint32_t>(local.size()));
  put16(out, 0);
  return out;
}

// Keeps the line feeds: for "a\nb\nc\n" and n = 2, `at` goes 0, 2, 4 and "a\nb\n" is returned.
// With fewer than n lines `at` ends as npos, and substr gives the whole text.
std::string first_lines(const std::string& text, size_t n) {
  size_t at = 0;
  for (size_t i = 0; i < n && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return text.substr(0, at);
}

TEST(DizRead, LinesCutAndEnded) {
  struct Case {
    std::string file;
    size_t lines, size;
    std::string want;
  };
  const std::string l43(43, 'a'), l60(60, 'b'), l200(200, 'c');
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "line " + std::to_string(i) + "\n";
  // Each wanted line is at most 44 characters and ends in a bare line feed, even where the file
  // has none. The 200 characters come as 126 and 74, each cut to 44. With a size of 100, two lines
  // of 45 bytes make 90; a third would make 135, so it is left out whole.
  const Case cases[] = {
      {"abc", 11, 944, "abc\n"},
      {l43 + "\r\n" + "next\r\n", 11, 944, l43 + "\nnext\n"},
      {l60 + "\n", 11, 944, std::string(44, 'b') + "\n"},
      // A line is read 126 characters at a time; the rest of a longer one
      // comes as a line of its own.
      {l200 + "\nnext\n", 11, 944, std::string(44, 'c') + "\n" + std::string(44, 'c') + "\nnext\n"},
      {twelve, 11, 944, first_lines(twelve, 11)},
      {l60 + "\n" + l60 + "\n" + l60 + "\n", 11, 100, std::string(44, 'b') + "\n" + std::string(44, 'b') + "\n"},
      {"art\x1A" "after the end of file\n", 11, 944, "art\n"},
      {"", 11, 944, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 20));
    test::TempDir dir;
    test::write_file(dir / "FILE_ID.DIZ", c.file);
    EXPECT_EQ(diz_read(dir / "FILE_ID.DIZ", c.lines, c.size), c.want);
  }
  // A missing file and a limit of no lines give no value at all, unlike the empty file above,
  // which gives an empty string.
  test::TempDir dir;
  EXPECT_FALSE(diz_read(dir / "FILE_ID.DIZ", 11, 944));
  test::write_file(dir / "FILE_ID.DIZ", "x\n");
  EXPECT_FALSE(diz_read(dir / "FILE_ID.DIZ", 0, 944));
}

class DizExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::exists("/usr/bin/unzip")) << "unzip is a test package";
    test::make_dirs(dir / "work");
    config_block& c = s.store.cfg.config;
    c.set_use_file_id_diz(1);
    c.set_work_dir(dir / "work/");
    // -o overwrites without asking, which would stall the run; -j drops directories; -C matches
    // the name in either case, which the lower-case archive below needs.
    s.store.cfg.archivers.set_dos_command(arc_unzip, "unzip -o -j -C -qq @ARC@ FILE_ID.DIZ -d @DIR@");
  }
  std::string archive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members,
                      const std::set<std::string>& links = {}) {
    test::write_file(dir / name, zip_stored(members, links));
    return dir / name;
  }
  std::vector<std::string> work_files() const {
    std::vector<std::string> out;
    // Hidden files and subdirectories are asked for too, so that such leftovers also fail the
    // tests.
    for (const DirEntry& e : dir_search(dir / "work/*.*", attr_hidden | attr_subdir)) out.push_back(e.name);
    return out;
  }

  // Members are destroyed in reverse order, so the directory outlives the state whose settings
  // point into it.
  test::TempDir dir;
  test::HookRecorder hooks;
  processor_state s;
};

TEST_F(DizExtract, TwentyLinesGiveElevenCutTo44) {
  std::string diz, want;
  for (int i = 1; i <= 20; ++i) {
    std::string line = "Line " + std::to_string(i) + " " + std::string(60, static_cast<char>('a' + i)) + "\r\n";
    diz += line;
    if (i <= 11) want += line.substr(0, 44) + "\n";
  }
  EXPECT_EQ(diz_extract(s, archive("NEWFILE.ZIP", {{"readme.txt", "hello\n"}, {"FILE_ID.DIZ", diz}})), want);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(DizExtract, PcCharacterArtComesBackByteForByte) {
  const std::string art = test::read_file(TV_SOURCE_DIR "/tests/fixtures/fsxnet/file_id.diz");
  // Its name in lower case, as Linux archivers often store it.
  EXPECT_EQ(diz_extract(s, archive("FSXINFO.ZIP", {{"file_id.diz", art}})), first_lines(art, 11));
  EXPECT_TRUE(work_files().empty());
}

TEST_F(DizExtract, NoDescriptionWithoutOneInTheArchiveEvenWhenAStaleOneWasLeft) {
  // On a case-sensitive file system these are two files. Either one, if left in place, could be
  // taken for the description of an archive that has none.
  test::write_file(dir / "work/FILE_ID.DIZ", "stale description of another file\n");
  test::write_file(dir / "work/file_id.diz", "another stale one\n");
  EXPECT_EQ(diz_extract(s, archive("NODIZ.ZIP", {{"readme.txt", "hello\n"}})), std::nullopt);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(DizExtract, AFileIdDizThatIsALinkIsNeverReadAndNeverLeft) {
  // An archive can make the archiver leave a link to any file of the system:
  // its lines must not become a public description.
  test::write_file(dir / "secret", "root:password\n");
  // A link left by an earlier run that points nowhere yet.
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "work/file_id.diz").c_str()), 0);
  EXPECT_EQ(diz_extract(s, archive("LINK.ZIP", {{"FILE_ID.DIZ", dir / "secret"}}, {"FILE_ID.DIZ"})), std::nullopt);
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a dangling link as missing.
  EXPECT_NE(lstat((dir / "work/FILE_ID.DIZ").c_str(), &st), 0);
  EXPECT_NE(lstat((dir / "work/file_id.diz").c_str(), &st), 0);
  EXPECT_EQ(test::read_file(dir / "secret"), "root:password\n");
  ASSERT_EQ(hooks.plain_lines.size(), 1u);
  EXPECT_NE(hooks.plain_lines[0].find("LINK.ZIP is a link"), std::string::npos) << hooks.plain_lines[0];
}

TEST_F(DizExtract, NothingRunsWhenItCannot) {
  const std::string zip = archive("A.ZIP", {{"FILE_ID.DIZ", "desc\n"}});
  test::write_file(dir / "notes.txt", "not an archive");
  struct Case {
    const char* what;
    std::string path;
    bool use_diz;
    const char* command;
  };
  const Case cases[] = {
      {"setting off", zip, false, "unzip -o -j -C -qq @ARC@ FILE_ID.DIZ -d @DIR@"},
      {"unknown type", dir / "notes.txt", true, "unzip -o -j -C -qq @ARC@ FILE_ID.DIZ -d @DIR@"},
      {"no archiver", zip, true, "  "},
      // Seven work-directory paths do not fit in 256 bytes.
      {"command too long", zip, true, "unzip @ARC@ @FILE@ @FILE@ @FILE@ @FILE@ @FILE@ @FILE@ @FILE@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both settings are written anew for each case, so none depends on the one before it.
    s.store.cfg.config.set_use_file_id_diz(c.use_diz);
    s.store.cfg.archivers.set_dos_command(arc_unzip, c.command);
    EXPECT_EQ(diz_extract(s, c.path), std::nullopt);
    EXPECT_TRUE(work_files().empty());
  }
}

TEST_F(DizExtract, TheOs2ProgramNameTakesTheOs2Line) {
  s.os2_named = true;
  // With the DOS line empty, the description can come from the OS/2 line alone.
  s.store.cfg.archivers.set_dos_command(arc_unzip, "");
  s.store.cfg.archivers.set_os2_command(arc_unzip, "unzip -o -j -C -qq @ARC@ FILE_ID.DIZ -d @DIR@");
  EXPECT_EQ(diz_extract(s, archive("B.ZIP", {{"FILE_ID.DIZ", "From the OS/2 line"}})), "From the OS/2 line\n");
}

}  // namespace
}  // namespace tv
