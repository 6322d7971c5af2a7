// Files written whole through a temporary file beside them: a rewrite,
// which replaces the target on commit, and a creation, which puts a new
// file in place only while no file of that name exists. Either way the
// target is whole or as it was, whatever happens to the writer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/environment.h"
#include "lib/fileio.h"

namespace tv {

// A file rewritten whole: the new contents go to a temporary file beside
// the target, which replaces the target only on commit; without a commit
// (or when anything failed) the temporary file is removed and the old
// file stays as it was.
class FileRewrite {
 public:
  // Opens a new temporary file in the target's directory with `mode`
  // ("wb" or "wt"). ok() tells whether it could be had.
  explicit FileRewrite(std::string_view target, std::string_view mode = "wb");
  ~FileRewrite();
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  bool ok() const { return temp_.has_value(); }
  File& out() { return *temp_->file; }
  const std::string& temp_path() const { return temp_->name; }

  // Closes the temporary file and renames it over the target (a link
  // there is replaced, never followed). False when any write, the close or
  // the rename failed; the target then is unchanged.
  bool commit();

 private:
  std::string target_;
  std::string target_linux_;  // as resolved when the rewrite began
  bool target_link_ = false;  // a link stood there then
  std::optional<temp_file> temp_;
  bool done_ = false;
};

enum class create_outcome {
  created,  // the file is in place, written whole by `fill`
  exists,   // a file of that name was there first (perhaps made meanwhile by another program)
  failed,   // ours could not be written or put in place; nothing is left behind
};

// Creates the file `target` whole or not at all, for every program that
// makes a missing data file (the start-up load, the system manager):
// `fill` writes the whole contents into a new temporary file beside the
// target (held under the temporary-file lock while it is written, mode
// 0600), which is then synced and linked into place only if no file of
// that name exists by then. A killed writer leaves at most a temporary
// file, never a partial target. With `exists`, the caller opens the file
// that is there: another program that starts at the same time made it.
create_outcome file_create_whole(std::string_view target, const std::function<bool(File&)>& fill,
                                 std::string_view mode = "wb");

}  // namespace tv
