// Whole-file rewrites and creations through a temporary file beside the target.
#include "lib/rewrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/paths.h"

namespace tv {
namespace {

std::string directory_of(std::string_view target) {
  PathParts parts = path_split(target);
  std::string dir = parts.drive + parts.dir;
  return dir.empty() ? std::string(".") : dir;
}

// A second descriptor of the temporary file's open, which keeps its lock
// while the writer closes and the name is moved: the file is never
// unheld under its temporary name. Closed when it goes.
class temp_guard {
 public:
  explicit temp_guard(File& f) : fd_(::dup(f.fd())) {}
  ~temp_guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  temp_guard(const temp_guard&) = delete;
  temp_guard& operator=(const temp_guard&) = delete;
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

FileRewrite::FileRewrite(std::string_view target, std::string_view mode) : target_(target) {
  temp_ = temp_file_create(directory_of(target_), mode);
  if (!temp_) return;
  // The new file keeps the old one's permissions: other programs read it.
  // What a link there points to is never looked at.
  path_seen seen;
  target_linux_ = path_resolve(target_, seen);
  struct stat st {};
  target_link_ = seen.known ? seen.exists && S_ISLNK(seen.st.st_mode)
                            : ::lstat(target_linux_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  const mode_t made = temp_->file->opened().st_mode & 07777;
  if (seen.known && seen.exists && S_ISREG(seen.st.st_mode) && (seen.st.st_mode & 07777) != made)
    temp_->file->chmod(seen.st.st_mode & 07777);
}

FileRewrite::~FileRewrite() {
  if (done_ || !temp_) return;
  temp_->file.reset();
  file_remove(temp_->name);
}

bool FileRewrite::commit() {
  if (!temp_ || done_) return false;
  done_ = true;
  temp_guard guard(*temp_->file);
  bool ok = guard && !temp_->file->error() && temp_->file->close();
  const std::string temp_linux = temp_->file->path();
  temp_->file.reset();
  if (ok && file_put_in_place_resolved(temp_linux, target_linux_, target_link_, target_)) return true;
  file_remove(temp_->name);
  return false;
}

create_outcome file_create_whole(std::string_view target, const std::function<bool(File&)>& fill,
                                 std::string_view mode) {
  if (path_exists(target)) return create_outcome::exists;
  std::optional<temp_file> temp = temp_file_create(directory_of(target), mode);
  if (!temp) return create_outcome::failed;
  bool ok = fill(*temp->file) && !temp->file->error() && temp->file->flush() && fdatasync(temp->file->fd()) == 0;
  temp_guard guard(*temp->file);
  ok = guard && temp->file->close() && ok;
  temp->file.reset();
  if (ok) {
    if (file_rename_no_replace(temp->name, target)) return create_outcome::created;
    if (errno == EEXIST) {
      file_remove(temp->name);
      return create_outcome::exists;
    }
  }
  file_remove(temp->name);
  return create_outcome::failed;
}

}  // namespace tv
