// FILE_ID.DIZ: extracting it with the archiver and reading it as a description.
#include "processor/diz.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/kit.h"
#include "lib/fileio.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "processor/archives.h"
#include "processor/placement.h"
#include "processor/programs.h"

namespace tv {

namespace {

// The command line, with its NUL, stays below this size.
constexpr size_t archiver_command_size = 256;

// Deletes every FILE_ID.DIZ of the work directory, in any case, so that
// no earlier one can be taken for the next file's description; a link of
// that name goes too, wherever it points, so that no archiver writes through it.
void diz_files_remove(const std::string& work_dir) {
  const std::string dir = path_resolve(work_dir.empty() ? std::string(".") : work_dir);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, "FILE_ID.DIZ") != 0) continue;
    const std::string path = path_join(dir + "/", e->d_name);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
  }
  closedir(d);
}

// Whether the FILE_ID.DIZ the archiver left is a file of its own: a link
// (which an archive can carry) would make any file of the system a description.
bool diz_regular(const std::string& diz_path) {
  struct stat st;
  return lstat(path_resolve(diz_path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

std::optional<std::string> diz_extract(processor_state& s, const std::string& data_path) {
  const config_block& c = s.store.cfg.config;
  if (!c.use_file_id_diz()) return std::nullopt;
  log_debug("%s", msg_text_get(0xED67));
  log_debug("%s", msg_text_get(0xED68));
  const int type = archive_type_detect(data_path, s.os2_named);
  if (type == archive_unknown) return std::nullopt;
  log_debug(msg_text_get(0xED69), type);
  std::string command = archiver_command(s.store.cfg.archivers, type).value_or("");
  if (command_words(command).empty()) {
    log_debug("%s", msg_text_get(0xED80));
    return std::nullopt;
  }
  const std::string work_dir = work_dir_of(s.store);
  const std::string diz_path = path_join(work_dir, "FILE_ID.DIZ");
  std::optional<std::vector<std::string>> words =
      archiver_words_expand(command, path_resolve(data_path), path_resolve(diz_path), archiver_command_size);
  if (!words) return std::nullopt;
  log_debug("%s", msg_text_get(0xED56));
  log_debug("%s\n", joined(*words));

  diz_files_remove(work_dir);
  const std::string program = words->front();
  words->erase(words->begin());
  program_run(program, *words, archiver_in_window(s.store.cfg.archivers, type) != 0, c.swap_mode());

  bool found = path_is_file(diz_path);
  if (found && !diz_regular(diz_path)) {
    log_plain(" \376 The FILE_ID.DIZ of %s is a link, not a file: not used\n", data_path);
    found = false;
  }
  log_debug(msg_text_get(0xED6A), found ? "" : "Not ");
  std::string text = found ? diz_read(diz_path, diz_lines_max, diz_bytes_max).value_or("") : std::string();
  diz_files_remove(work_dir);
  // An empty FILE_ID.DIZ describes nothing: the TIC's description stands.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace tv
