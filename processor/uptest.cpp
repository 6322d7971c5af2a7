// The upload test's lists, its runs and its work directory.
#include "processor/uptest.h"

#include <sys/stat.h>
#include <unistd.h>

#include "kit/kit.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "processor/programs.h"
#include "store/load.h"

namespace tv {

namespace {

// uptest_prepare picks these by index: 0 takes file and description list side by side, 1 the files
// alone, 2 the description lists alone.
constexpr const char* list_names[] = {"TVTST.LST", "TVTS1.LST", "TVTS2.LST"};

// An area without a description list stays an empty text and gives a blank line, so that its file
// still takes up one line in each list.
std::string linux_or_empty(std::string_view stored) {
  return stored.empty() ? std::string() : path_resolve(stored);
}

// The next line of a list without its line end; false at the end.
bool list_line(File& f, std::string& line) {
  if (!f.gets(line)) return false;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A blank line counts as read: it stands for a file without a description list, and ending there
  // would cut off the files behind it.
  return true;
}

// The outcome of the spawn is not handed on, so a 1 from uptest_run does not say that the program
// succeeded.
void run_program(const processor_state& s, const std::vector<std::string>& args) {
  const config_block& c = s.store.cfg.config;
  program_spawn_argv(c.test_batch_file(), args, false, c.swap_mode());
}

}  // namespace

int uptest_prepare(processor_state& s) {
  uptest_state& u = s.uptest;
  if (u.ready) return 1;
  const config_block& c = s.store.cfg.config;
  log_debug("%s", msg_text_get(0xED7D));
  if (c.test_batch_type() == uptest_none || c.test_batch_file().empty()) {
    log_debug(msg_text_get(0xED7E), c.test_batch_file());
    return 0;
  }
  std::string dir = path_join(work_dir_of(s.store), "$TST");
  ::mkdir(path_resolve(dir).c_str(), 0700);
  // The result of mkdir is not looked at, since the directory may be there already; this check
  // decides.
  if (!path_is_dir(dir)) {
    log_plain(msg_text_get(0xED7F), dir);
    u = uptest_state();
    return 0;
  }
  // The separator the directory text already uses.
  u.dir = path_join(dir, "x");
  // Dropping the "x" leaves the directory with its separator at the end, so names can be appended
  // to it directly.
  u.dir.pop_back();
  u.all_list = u.dir + list_names[0];
  u.files_list = u.dir + list_names[1];
  u.lists_list = u.dir + list_names[2];
  // Lists left by a run that never reached its clean-up would put old files in step with new ones.
  for (const std::string* list : {&u.all_list, &u.files_list, &u.lists_list})
    if (path_exists(*list)) file_remove(*list);
  u.ready = true;
  return 1;
}

int uptest_add(processor_state& s, std::string_view target, std::string_view list_file) {
  if (!uptest_prepare(s) || target.empty()) return 0;
  uptest_state& u = s.uptest;
  const std::string file = path_resolve(target), list = linux_or_empty(list_file);
  FilePtr all = File::open(u.all_list, "ab");
  FilePtr files = all ? File::open(u.files_list, "ab") : nullptr;
  FilePtr lists = files ? File::open(u.lists_list, "ab") : nullptr;
  // Each open depends on the one before, so a null here covers a failure of any of the three.
  if (!lists) return 0;
  File* const opened[] = {all.get(), files.get(), lists.get()};
  // With /a/b.zip and /a/f.lst the lines are "/a/b.zip  /a/f.lst", "/a/b.zip" and "/a/f.lst".
  const std::string lines[] = {file + "  " + list + "\n", file + "\n", list + "\n"};
  int64_t sizes[3];
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    sizes[i] = opened[i]->size();
    // `ok` comes last so that a failure does not keep the later lists from being handled; the size
    // taken before each write is where the list is cut back to.
    ok = sizes[i] >= 0 && opened[i]->puts(lines[i]) && opened[i]->flush() && ok;
  }
  // A line that did not reach one list is taken out of the others, so
  // that line n of each still belongs to the n-th file.
  if (!ok) {
    for (int i = 0; i < 3; ++i)
      if (sizes[i] >= 0 && ::ftruncate(opened[i]->fd(), sizes[i]) != 0)
        log_plain(" \376 Upload test: %s could not be put back in step with the other lists\n", opened[i]->path());
  }
  for (File* f : opened) ok = f->close() && ok;
  if (!ok) return 0;
  log_debug("%s", msg_text_get(0xED7B));
  // Set only after all three lists are closed without error; uptest_run starts nothing until then.
  u.listed = true;
  return 1;
}

int uptest_pending(const processor_state& s) { return s.uptest.listed ? 1 : 0; }

int uptest_run(processor_state& s) {
  const uptest_state& u = s.uptest;
  if (!u.ready) return 0;
  if (!u.listed) return 1;
  log_debug("%s", msg_text_get(0xED7A));
  const uint8_t type = s.store.cfg.config.test_batch_type();
  switch (type) {
    case uptest_two_lists: run_program(s, {path_resolve(u.files_list), path_resolve(u.lists_list)}); return 1;
    case uptest_one_list: run_program(s, {path_resolve(u.all_list)}); return 1;
    case uptest_each_file: {
      FilePtr files = File::open(u.files_list, "rt");
      FilePtr lists = files ? File::open(u.lists_list, "rt") : nullptr;
      if (!lists) return 0;
      std::string file, list;
      // Both lists advance together, so a file that is gone by now is skipped along with its own
      // description list and the next pair still matches.
      while (list_line(*files, file) && list_line(*lists, list))
        if (!file.empty() && path_is_file(file)) run_program(s, {file, list, "UPLOAD"});
      return 1;
    }
    default: log_debug(msg_text_get(0xED79), unsigned{type}); return 0;
  }
}

void uptest_cleanup(processor_state& s) {
  uptest_state& u = s.uptest;
  if (!u.ready) return;
  // The directory has to be emptied first, since rmdir removes only an empty one.
  dir_purge(u.dir + "*.*", 1);
  std::string dir = u.dir;
  path_strip_separator(dir);
  ::rmdir(path_resolve(dir).c_str());
  // Forgets the paths and flags too, so a later uptest_add prepares the directory afresh.
  u = uptest_state();
  log_debug("%s", msg_text_get(0xED7C));
}

}  // namespace tv
