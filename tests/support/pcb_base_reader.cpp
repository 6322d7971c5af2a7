// Message bases read back for tests, and a lock held from a child process.
#include "tests/support/pcb_base_reader.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_support.h"

namespace tv::test {

// Reads message bases and index files into records a test can compare, and locks a base from a
// second process. read_base follows the block counts from one message to the next, and lines_of
// splits the text it is given at the line-end byte. LockHolder steers its child through two pipes,
// one reporting the lock and one ending it.
StoredBase read_base(const std::string& path) {
  std::string bytes = read_file(path);
  StoredBase base;
  EXPECT_GE(bytes.size(), 128u);
  if (bytes.size() < 128) return base;
  std::memcpy(base.header.data(), bytes.data(), 128);
  size_t offset = 128;
  while (offset < bytes.size()) {
    StoredMessage m;
    m.offset = static_cast<int64_t>(offset);
    EXPECT_LE(offset + 128, bytes.size()) << "message header beyond the end at " << offset;
    if (offset + 128 > bytes.size()) break;
    std::memcpy(m.header.data(), bytes.data() + offset, 128);
    // The count includes the header's own block: 3 blocks make 384 bytes, of which 256 go to the
    // body.
    size_t length = m.header.blocks() * size_t{128};
    EXPECT_GE(length, 128u) << "block count 0 at " << offset;
    EXPECT_LE(offset + length, bytes.size()) << "message beyond the end at " << offset;
    // The expectations above only record a failure, so the loop has to stop here; a length of 0
    // would leave the offset where it is and repeat forever.
    if (length < 128 || offset + length > bytes.size()) break;
    m.body = bytes.substr(offset + 128, length - 128);
    base.messages.push_back(m);
    offset += length;
  }
  return base;
}

std::vector<pcb_index_record> read_index(const std::string& path) {
  std::string bytes = read_file(path);
  EXPECT_EQ(bytes.size() % 64, 0u);
  std::vector<pcb_index_record> records(bytes.size() / 64);
  for (size_t i = 0; i < records.size(); ++i) std::memcpy(records[i].data(), bytes.data() + 64 * i, 64);
  return records;
}

std::vector<std::string> lines_of(const std::string& body) {
  const char e3 = static_cast<char>(pcb_line_end);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = body.find(e3, start)) != std::string::npos; start = end + 1)
    lines.push_back(body.substr(start, end - start));
  EXPECT_EQ(body.find_first_not_of(' ', start), std::string::npos) << "text after the last line end";
  return lines;
}

LockHolder::LockHolder(const std::string& path, off_t start, off_t length) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    // While the child kept its own copy of this write end, its read below could not return at the
    // parent's close.
    close(release[1]);
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    // F_SETLK does not wait, so a range locked elsewhere gives 0 at once.
    char ok = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);  // returns at the parent's close
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_fd_ = release[1];
  char ok = 0;
  // Waits for the child's report, so the lock attempt is over when the constructor returns.
  locked_ = read(ready[0], &ok, 1) == 1 && ok;
  close(ready[0]);
}

void LockHolder::release() {
  if (pid_ <= 0) return;
  // The close must come before waitpid, since the child exits only after it.
  close(release_fd_);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace tv::test
