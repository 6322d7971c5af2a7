// The path resolver, DOS name matching, directory search, splitting and
// the separator helpers.
#include "lib/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "lib/fileio.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::make_dirs;
using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

TEST(PathResolve, MapsDrivesSeparatorsAndCase) {
  TempDir root;
  make_dirs(root / "bbs/FILES");
  write_file(root / "bbs/FILES/X.ZIP", "x");
  ScopedEnv drive("TOLVAN_DRIVE_C", root.path());
  // Removes the variable for this test, so a mapping from the environment cannot change the case
  // for an unmapped drive.
  ScopedEnv other("TOLVAN_DRIVE_D", std::nullopt);

  struct Case {
    std::string stored, want;
  } cases[] = {
      {"C:\\BBS\\Files\\x.zip", root / "bbs/FILES/X.ZIP"},
      {"c:/bbs/files/X.ZIP", root / "bbs/FILES/X.ZIP"},
      {"C:\\BBS\\FILES\\", root / "bbs/FILES/"},
      // a component that does not exist keeps its case, and so does all after it
      {"C:\\BBS\\Files\\New\\Sub.TXT", root / "bbs/FILES/New/Sub.TXT"},
      {"C:\\BBS\\NEW.ZIP", root / "bbs/NEW.ZIP"},
      {"D:\\TEMP\\A.B", "/TEMP/A.B"},  // an unmapped drive is the root
      {root.path() + "/BBS/files/x.Zip", root / "bbs/FILES/X.ZIP"},
  };
  // Each component is matched without regard to case, in plain Linux paths as well as DOS texts. A
  // separator at the end of the text is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(path_resolve(c.stored), c.want);
  }
}

// Needs a file system that tells case apart, since otherwise each pair of files would be one.
// Sorting is by byte, so capitals win: for "b.txt" the candidates are "B.txt" and "b.TXT", and
// "B.txt" comes first.
TEST(PathResolve, ExactCaseWinsElseFirstInSortedOrder) {
  TempDir root;
  write_file(root / "X.ZIP", "upper");
  write_file(root / "x.zip", "lower");
  write_file(root / "b.TXT", "1");
  write_file(root / "B.txt", "2");
  EXPECT_EQ(path_resolve(root / "x.zip"), root / "x.zip");
  EXPECT_EQ(path_resolve(root / "X.ZIP"), root / "X.ZIP");
  EXPECT_EQ(path_resolve(root / "x.ZIP"), root / "X.ZIP");  // "X.ZIP" sorts before "x.zip"
  EXPECT_EQ(path_resolve(root / "b.txt"), root / "B.txt");
}

TEST(PathResolve, RelativeTextsStayRelative) {
  TempDir root;
  make_dirs(root / "Work");
  ScopedCwd cwd(root.path());
  // The directory takes its spelling from the disk, while the missing a.txt keeps the caller's.
  // The result is not made absolute, and a leading "./" survives as well.
  EXPECT_EQ(path_resolve("WORK\\a.txt"), "Work/a.txt");
  EXPECT_EQ(path_resolve(".\\work"), "./Work");
}

// "*.*" takes names with no dot or with several, but "*" alone takes only names without an
// extension. A "?" may also match nothing at the end of the name part, so TEST?.TXT accepts
// TEST.TXT but not TEST12.TXT.
TEST(DosNameMatch, MatchesAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},     {"*.*", "a.b.c", true},       {"*.MSG", "17.msg", true},
      {"*.MSG", "17.MSG", true},   {"*.MSG", "17.msgx", false},  {"*.MSG", "MSG", false},
      {"*.TIC", "abc.tic", true},  {"AFIX*.FWD", "AFIX0003.FWD", true},
      {"AFIX*.FWD", "XAFIX.FWD", false},
      {"TEST?.TXT", "TEST1.TXT", true}, {"TEST?.TXT", "TEST.TXT", true},
      {"TEST?.TXT", "TEST12.TXT", false}, {"*", "README", true},  {"*", "README.TXT", false},
      {"README", "readme", true},  {"README", "README.TXT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(dos_name_match(c.pattern, c.name), c.match);
  }
}

TEST(DirSearch, OrdinaryFilesSortedDirectoriesAndHiddenOnRequest) {
  TempDir root;
  for (const char* n : {"b.msg", "A.MSG", "c.txt", ".hidden.msg"}) write_file(root / n, "x");
  make_dirs(root / "sub.msg");
  // A link to nowhere matches the patterns by name, yet it appears in none of the results below.
  symlink("/nonexistent", (root / "dangling.msg").c_str());

  auto names = [](const std::vector<DirEntry>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.name);
    return out;
  };
  // Matching ignores case but the order is by byte, so "A.MSG" comes before "b.msg".
  EXPECT_EQ(names(dir_search(root / "*.MSG")), (std::vector<std::string>{"A.MSG", "b.msg"}));
  EXPECT_EQ(names(dir_search(root / "*.*")), (std::vector<std::string>{"A.MSG", "b.msg", "c.txt"}));
  EXPECT_EQ(names(dir_search(root / "*.msg", attr_subdir | attr_hidden)),
            (std::vector<std::string>{".hidden.msg", "A.MSG", "b.msg", "sub.msg"}));
  // A name without wildcards is also found in another case, and the entry reports that it is a
  // directory.
  auto with_dirs = dir_search(root / "SUB.MSG", attr_subdir);
  ASSERT_EQ(with_dirs.size(), 1u);
  EXPECT_TRUE(with_dirs[0].is_dir());
  // A directory that does not exist gives an empty list and not an error.
  EXPECT_TRUE(dir_search(root / "missing/*.*").empty());
}

// The drive keeps its colon, the directory both its separators and the extension its dot, so
// joining the four parts gives the path back unchanged.
TEST(PathSplit, SplitsAsDos) {
  struct Case {
    const char* path;
    PathParts want;
  } cases[] = {
      {"C:\\BBS\\TOLVAN.EXE", {"C:", "\\BBS\\", "TOLVAN", ".EXE"}},
      {"/usr/bin/tolvan2", {"", "/usr/bin/", "tolvan2", ""}},
      {"tolvan", {"", "", "tolvan", ""}},
      {"C:\\WORK\\$ANN\\*.*", {"C:", "\\WORK\\$ANN\\", "*", ".*"}},
      {"D:\\", {"D:", "\\", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts p = path_split(c.path);
    EXPECT_EQ(p.drive, c.want.drive);
    EXPECT_EQ(p.dir, c.want.dir);
    EXPECT_EQ(p.name, c.want.name);
    EXPECT_EQ(p.ext, c.want.ext);
  }
}

// The separator is added only where one is missing, a backslash or a slash to suit the directory.
// A bare "C:" gets none, because in DOS "C:\A.TXT" would mean the root and not the drive's current
// directory.
TEST(PathJoin, UsesTheDirectorysOwnSeparator) {
  EXPECT_EQ(path_join("C:\\WORK", "A.TXT"), "C:\\WORK\\A.TXT");
  EXPECT_EQ(path_join("C:\\WORK\\", "A.TXT"), "C:\\WORK\\A.TXT");
  EXPECT_EQ(path_join("/tmp/work", "A.TXT"), "/tmp/work/A.TXT");
  EXPECT_EQ(path_join("/tmp/work/", "A.TXT"), "/tmp/work/A.TXT");
  EXPECT_EQ(path_join("C:", "A.TXT"), "C:A.TXT");
  EXPECT_EQ(path_join("", "A.TXT"), "A.TXT");
}

TEST(SafeBareName, RefusesPathsAndControlCharacters) {
  for (const char* ok : {"FILE.ZIP", "a-b_c.TXT", "$QMZ0.$$$", "readme"}) EXPECT_TRUE(safe_bare_name(ok)) << ok;
  // Two dots in a row are refused even inside a name, and so is a colon, which would make the text
  // a drive path.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "C:X", "a..b", "tab\there", "nl\n", "\x7f"})
    EXPECT_FALSE(safe_bare_name(bad)) << bad;
}

TEST(ProgramDirFind, ArgvPathPathSearchAndFallback) {
  TempDir root;
  make_dirs(root / "bin");
  write_file(root / "bin/tolvan2", "#!/bin/sh\n");
  // Marks the file executable, as a program found through PATH has to be.
  chmod((root / "bin/tolvan2").c_str(), 0755);
  make_dirs(root / "bbs");
  symlink((root / "bin/tolvan2").c_str(), (root / "bbs/tolvan2").c_str());

  // A link in a BBS directory is not followed: its own directory counts.
  EXPECT_EQ(program_dir_find(root / "bbs/tolvan2"), root / "bbs/");
  // A name with a directory part is taken at its word, with no search, and the result stays
  // relative.
  EXPECT_EQ(program_dir_find("./tolvan2"), "./");
  {
    // The first entry does not exist, so the search has to go on to the second.
    ScopedEnv path("PATH", "/nonexistent:" + root.path() + "/bin");
    EXPECT_EQ(program_dir_find("tolvan2"), root / "bin/");
  }
  {
    ScopedEnv path("PATH", "/nonexistent");
    std::string self = program_dir_find("not-on-path");
    // Where the fallback leads depends on how the tests are run, so only its form is checked: not
    // empty, and ending in a slash.
    EXPECT_FALSE(self.empty());
    EXPECT_EQ(self.back(), '/');
  }
}

TEST(SeparatorHelpers, StripAndAdd) {
  struct Case {
    const char* in;
    const char* stripped;
    const char* added;
  } cases[] = {
      {"C:\\WORK\\  ", "C:\\WORK", "C:\\WORK\\"},
      {"C:\\WORK", "C:\\WORK", "C:\\WORK\\"},
      {"D:\\FILES ", "D:\\FILES", "D:\\FILES\\"},
      {"/var/work/", "/var/work", "/var/work/"},
      {"/srv/in  ", "/srv/in", "/srv/in/"},
      {"C:/mixed\\dir", "C:/mixed\\dir", "C:/mixed\\dir\\"},
      {"C:", "C:", "C:"},
      {"", "", ""},
      {"   ", "", ""},
      {"\\", "", "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.in + "\"");
    // Two copies, because both helpers change their argument in place.
    std::string a = c.in, b = c.in;
    path_strip_separator(a);
    path_add_separator(b);
    EXPECT_EQ(a, c.stripped);
    EXPECT_EQ(b, c.added);
  }
}

// A program directory whose Linux name holds a backslash is never taken for
// two DOS components, while the names inside it still match without
// regard to case.
TEST(PathResolve, TheProgramDirectoryIsALinuxPath) {
  TempDir root;
  // On Linux the backslash is an ordinary character here, so this is a single directory next to
  // bbs/x, which is the place the same text means when read as DOS.
  const std::string program = root / "bbs\\x/";
  make_dirs(program);
  make_dirs(root / "bbs/x");
  write_file(program + "tolvan.cfg", "ours");
  write_file(root / "bbs/x/TOLVAN.CFG", "a decoy");

  EXPECT_EQ(path_resolve(program + "TOLVAN.CFG"), root / "bbs/x/TOLVAN.CFG");  // as a DOS text
  path_program_dir_set(program);
  EXPECT_EQ(path_resolve(program + "TOLVAN.CFG"), program + "tolvan.cfg");
  EXPECT_EQ(path_resolve(program + "AREAS.DAT"), program + "AREAS.DAT");  // not there yet: kept as given
  // Only the program directory's own part is taken literally; what follows it is still split at
  // backslashes.
  EXPECT_EQ(path_resolve(program + "SUB\\NEW.TXT"), program + "SUB/NEW.TXT");
  // With a backslash in place of the slash after "x", the text no longer begins with the program
  // directory as it was set, so it is read as DOS.
  EXPECT_EQ(path_resolve(root / "bbs\\x\\TOLVAN.CFG"), root / "bbs/x/TOLVAN.CFG");  // other texts as before
  // The setting holds across calls until it is changed, so it is emptied here, and the last check
  // shows that the DOS reading is back.
  path_program_dir_set("");
  EXPECT_EQ(path_resolve(program + "TOLVAN.CFG"), root / "bbs/x/TOLVAN.CFG");
}

// The kept listing of a directory answers the case-blind look-ups; a
// name that another program makes, renames or removes there (here by
// plain system calls, which the listing never hears of) is seen by the
// next look-up, in whatever case it comes; the run's own creations and
// removals keep the listing without a read.
TEST(DirListing, SeesAnotherProgramsChangesAndKeepsItsOwn) {
  TempDir root;
  make_dirs(root / "AREA");
  make_dirs(root / "NEW");
  write_file(root / "NEW/FILE.ZIP", "x");
  ScopedEnv drive("TOLVAN_DRIVE_H", root.path());
  const std::string area = root / "AREA";

  // The steps run in order on the same directory, each starting from what the last one left. The
  // first looks up a name that is not there yet, so the second tests whether that earlier miss is
  // still believed.
  struct Step {
    const char* what;
    std::function<void()> change;  // by another program
    const char* stored;
    std::string want;
    bool is_file;
  } steps[] = {
      {"a new name keeps its case", [] {}, "h:\\area\\foo.zip", area + "/foo.zip", false},
      {"another program's FOO.ZIP", [&] { write_file(root / "AREA/FOO.ZIP", "1"); }, "h:\\area\\foo.zip",
       area + "/FOO.ZIP", true},
      {"renamed to Foo.Zip", [&] { ASSERT_EQ(rename((area + "/FOO.ZIP").c_str(), (area + "/Foo.Zip").c_str()), 0); },
       "h:\\area\\FOO.ZIP", area + "/Foo.Zip", true},
      {"removed", [&] { ASSERT_EQ(unlink((area + "/Foo.Zip").c_str()), 0); }, "h:\\area\\foo.zip",
       area + "/foo.zip", false},
      {"two directories down in other case", [] {}, "h:\\new\\file.zip", root / "NEW/FILE.ZIP", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Nothing tells the library about the change between the two calls, so this look-up has to
    // notice it by itself.
    EXPECT_EQ(path_resolve(step.stored), step.want);
    EXPECT_EQ(path_is_file(step.stored), step.is_file);
  }

  // The run's own creation and removal: no read of the directory.
  const unsigned long scans = io_dir_scans(area);
  // The "x" makes the creation exclusive, so opening fails if the name already exists.
  FilePtr made = File::open(area + "/Own.Zip", "wbx");
  ASSERT_TRUE(made);
  made.reset();
  EXPECT_EQ(path_resolve("h:\\area\\OWN.ZIP"), area + "/Own.Zip");
  // A name that is not there is also answered without a read, and it comes back in the caller's
  // case.
  EXPECT_EQ(path_resolve("h:\\area\\other.zip"), area + "/other.zip");
  ASSERT_TRUE(file_remove(area + "/Own.Zip"));
  // Getting the caller's spelling back, and no longer "Own.Zip", shows that the removal has
  // reached the listing.
  EXPECT_EQ(path_resolve("h:\\area\\OWN.ZIP"), area + "/OWN.ZIP");
  EXPECT_EQ(io_dir_scans(area), scans);
}

}  // namespace
}  // namespace tv
