// PCBoard message bases read back for tests: the base walked message by
// message by the block counts, the index records, the lines of a message
// text, and a lock on a base held by another process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/msgbase.h"

namespace tv::test {

struct StoredMessage {
  int64_t offset = 0;
  pcb_msg_header header;
  std::string body;  // everything behind the header: extended headers, text, padding
};

struct StoredBase {
  pcb_base_header header;
  std::vector<StoredMessage> messages;
};

// Walks a base from its header, message by message, by the block counts;
// a header or a message beyond the end of the file is a test failure.
StoredBase read_base(const std::string& path);

// The 64-byte records of an index file.
std::vector<pcb_index_record> read_index(const std::string& path);

// The lines of a message text: pieces ended by 0xE3, then only padding
// (anything else behind the last 0xE3 is a test failure).
std::vector<std::string> lines_of(const std::string& body);

// Holds a plain POSIX lock on bytes 16 to 21 of a base (or on the range
// given) from a child process, as another program would, until released.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path, off_t start = pcb_lock_start, off_t length = pcb_lock_length);
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool locked() const { return locked_; }
  void release();

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool locked_ = false;
};

}  // namespace tv::test
