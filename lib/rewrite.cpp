// Whole-file rewrites through a temporary file beside the target.
#include "lib/rewrite.h"

#include <sys/stat.h>

#include "lib/environment.h"
#include "lib/paths.h"

namespace tv {

FileRewrite::FileRewrite(std::string_view target, std::string_view mode) : target_(target) {
  PathParts parts = path_split(target_);
  std::string dir = parts.drive + parts.dir;
  temp_ = temp_name_in(dir.empty() ? std::string(".") : dir);
  if (temp_.empty()) return;
  out_ = File::open(temp_, mode);
  if (!out_) {
    file_remove(temp_);
    temp_.clear();
    return;
  }
  // The new file keeps the old one's permissions: other programs read it.
  struct stat st;
  if (stat(path_resolve(target_).c_str(), &st) == 0) fchmod(out_->fd(), st.st_mode & 07777);
}

FileRewrite::~FileRewrite() {
  if (done_ || temp_.empty()) return;
  out_.reset();
  file_remove(temp_);
}

bool FileRewrite::commit() {
  if (!out_ || done_) return false;
  done_ = true;
  bool ok = !out_->error() && out_->close();
  out_.reset();
  if (ok && file_rename(temp_, target_)) return true;
  file_remove(temp_);
  return false;
}

}  // namespace tv
