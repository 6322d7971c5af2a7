// File copy, move, append and split on checked streams; bulk copies go
// through copy_file_range, or large buffers where the kernel cannot.
#include "lib/fileops.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <functional>
#include <vector>

#include "lib/fileio.h"
#include "lib/format.h"
#include "lib/paths.h"
#include "lib/rewrite.h"

namespace tv {
namespace {

constexpr size_t kCopyBuffer = 1 << 20;

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Copies from `src` at offset `from` to `dst` at its descriptor's position
// until the source ends or `limit` bytes are copied (no limit when
// negative). The source's own offset does not move, so that one open
// serves several copies. Neither stream may hold buffered data. The bytes
// copied, or -1.
int64_t copy_bytes(File& src, int64_t from, File& dst, int64_t limit) {
  if (io_failing(IoOp::read, src.path()) || io_failing(IoOp::write, dst.path())) return -1;
  dst.position_lost();
  int64_t done = 0;
  auto want = [&]() -> size_t {
    if (limit < 0) return kCopyBuffer * 64;
    return static_cast<size_t>(std::min<int64_t>(limit - done, static_cast<int64_t>(kCopyBuffer) * 64));
  };
  bool kernel_copy = true;
  while (kernel_copy && (limit < 0 || done < limit)) {
    loff_t at = from + done;
    ssize_t n = ::copy_file_range(src.fd(), &at, dst.fd(), nullptr, want(), 0);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n == 0) return done;
    if (errno == EINTR) continue;
    // Different file systems, an appending target, or a kernel without
    // the call: copy through user space from where the kernel stopped.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
        errno == EPERM || errno == ETXTBSY)
      kernel_copy = false;
    else
      return -1;
  }
  std::vector<char> buf(kCopyBuffer);
  while (limit < 0 || done < limit) {
    size_t chunk = std::min(buf.size(), want());
    ssize_t n = ::pread(src.fd(), buf.data(), chunk, from + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(dst.fd(), buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return -1;
      off += w;
    }
    done += n;
  }
  return done;
}

// What one piece of a split reports: more to come, the source is used up,
// or the piece could not be written.
enum class Fill { more, source_done, failed };

std::optional<std::vector<std::string>> split_into_pieces(std::string_view source, std::string_view template_path,
                                                          std::string_view base_name, unsigned max_pieces,
                                                          bool text,
                                                          const std::function<Fill(File&, File&)>& fill) {
  if (source.empty() || base_name.empty() || !path_is_file(source)) return std::nullopt;
  FilePtr src = File::open(source, text ? "rt" : "rb");
  if (!src) return std::nullopt;
  PathParts parts = path_split(template_path);
  std::string prefix = parts.drive + parts.dir + std::string(base_name);

  std::vector<std::string> pieces;
  bool failed = false;
  for (unsigned j = 1; j <= max_pieces; ++j) {
    std::string path = prefix + fmt(".%03.3u", j);
    FilePtr piece = File::open(path, text ? "wt" : "wb");
    if (!piece) {
      failed = true;
      break;
    }
    pieces.push_back(path);
    Fill result = fill(*src, *piece);
    if (!piece->close() || result == Fill::failed) {
      failed = true;
      break;
    }
    if (result == Fill::source_done) break;
  }
  if (src->error()) failed = true;
  src->close();
  if (failed) {
    for (const auto& p : pieces) file_remove(p);
    return std::nullopt;
  }
  return pieces;
}

// The copy stands in for the source, as a rename would: its times and its
// permissions, so that a file moved across file systems stays readable to
// whoever could read it before. `dst` is a file this copy made.
bool copy_to_new(File& src, const struct stat& src_st, File& dst, std::time_t mtime) {
  if (!dst.flush() || copy_bytes(src, 0, dst, -1) < 0) return false;
  struct timespec times[2] = {src_st.st_atim, src_st.st_mtim};
  if (mtime != 0) times[1] = {mtime, 0};
  if (futimens(dst.fd(), times) != 0) return false;
  // A new file has its own mode already when it is the source's.
  return (dst.opened().st_mode & 07777) == (src_st.st_mode & 0777) || dst.chmod(src_st.st_mode & 0777);
}

// The copy of the file `src` (opened by the caller, read from its start)
// at `target`, replacing an existing target or, without `replace`,
// refusing it. Either way the copy is a new file: made under a temporary
// name beside the target and renamed over it, or created exclusively, so
// that no existing file (nor what a link there points to) is ever written.
int copy_open_to(File& src, std::string_view target, bool replace, std::time_t mtime = 0) {
  if (target.empty()) return 0;
  // The file as its open found it: a stream opens only regular files.
  const struct stat& src_st = src.opened();
  path_seen seen;
  path_resolve(target, seen);
  struct stat dst_st;
  const bool there = seen.known ? seen.exists : lstat(path_resolve(target).c_str(), &dst_st) == 0;
  if (seen.known) dst_st = seen.st;
  if (there && same_inode(src_st, dst_st)) return 0;

  if (replace) {
    FileRewrite copy(target, "wb");
    return copy.ok() && copy_to_new(src, src_st, copy.out(), mtime) && copy.commit() ? 1 : 0;
  }
  FilePtr dst = File::open(target, "wbx");
  if (!dst) return 0;
  bool ok = copy_to_new(src, src_st, *dst, mtime);
  std::string written = dst->path();
  ok = dst->close() && ok;
  if (!ok) {
    ::unlink(written.c_str());
    return 0;
  }
  return 1;
}

// file_copy, or file_move's copy without `replace`.
int copy_to(std::string_view source, std::string_view target, bool replace) {
  if (source.empty() || target.empty()) return 0;
  if (source.size() == target.size() && strncasecmp(source.data(), target.data(), source.size()) == 0) return 0;
  FilePtr src = File::open(source, "rb");
  if (!src) return 0;
  return copy_open_to(*src, target, replace);
}

}  // namespace

int file_copy(std::string_view source, std::string_view target) { return copy_to(source, target, true); }

int file_copy_from(File& source, std::string_view target, std::time_t mtime) {
  return copy_open_to(source, target, true, mtime);
}

int file_copy_into(File& source, File& target, std::time_t mtime) {
  if (same_inode(source.opened(), target.opened())) return 0;
  return copy_to_new(source, source.opened(), target, mtime) ? 1 : 0;
}

int file_move(std::string_view source, std::string_view target) {
  if (source.empty() || target.empty()) return 0;
  if (file_rename_no_replace(source, target)) return 1;
  if (errno != EXDEV) return 0;
  if (!copy_to(source, target, false)) return 0;
  return file_remove(source) ? 1 : 0;
}

int file_append(std::string_view target, std::string_view source) {
  if (source.empty() || target.empty() || !path_is_file(source)) return 0;
  FilePtr src = File::open(source, "rb");
  if (!src) return 0;
  struct stat src_st, dst_st;
  bool existed = stat(path_resolve(target).c_str(), &dst_st) == 0;
  if (fstat(src->fd(), &src_st) != 0 || (existed && same_inode(src_st, dst_st))) return 0;

  FilePtr dst = File::open(target, "ab");
  if (!dst) return 0;
  int64_t old_size = dst->size();
  bool ok = old_size >= 0 && copy_bytes(*src, 0, *dst, -1) >= 0 && dst->flush();
  std::string written = dst->path();
  ok = dst->close() && ok;
  src->close();
  if (!ok) {
    // Put the target back as it was: gone, or cut to its old length.
    if (!existed) ::unlink(written.c_str());
    else if (old_size >= 0) (void)::truncate(written.c_str(), old_size);
    return 0;
  }
  return 1;
}

std::optional<std::vector<std::string>> file_split_lines(std::string_view source, std::string_view template_path,
                                                         std::string_view base_name, unsigned lines_per_piece,
                                                         unsigned max_pieces) {
  if (lines_per_piece == 0) return std::nullopt;
  return split_into_pieces(source, template_path, base_name, max_pieces, true, [&](File& src, File& piece) {
    std::string line;
    for (unsigned i = 0; i < lines_per_piece; ++i) {
      if (!src.gets(line, 1023)) return src.error() ? Fill::failed : Fill::source_done;
      if (!piece.puts(line)) return Fill::failed;
    }
    return Fill::more;
  });
}

std::optional<std::vector<std::string>> file_split_bytes(std::string_view source, std::string_view template_path,
                                                         std::string_view base_name, unsigned piece_bytes,
                                                         unsigned max_pieces) {
  if (piece_bytes == 0) return std::nullopt;
  int64_t from = 0;
  return split_into_pieces(source, template_path, base_name, max_pieces, false, [&](File& src, File& piece) {
    int64_t n = copy_bytes(src, from, piece, piece_bytes);
    if (n < 0) return Fill::failed;
    from += n;
    return n < static_cast<int64_t>(piece_bytes) ? Fill::source_done : Fill::more;
  });
}

}  // namespace tv
