// A file rewritten whole: the new contents go to a temporary file beside
// the target, which replaces the target only on commit; without a commit
// (or when anything failed) the temporary file is removed and the old
// file stays as it was.
#pragma once

#include <string>
#include <string_view>

#include "lib/fileio.h"

namespace tv {

class FileRewrite {
 public:
  // Opens a new temporary file in the target's directory with `mode`
  // ("wb" or "wt"). ok() tells whether it could be had.
  explicit FileRewrite(std::string_view target, std::string_view mode = "wb");
  ~FileRewrite();
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  bool ok() const { return out_ != nullptr; }
  File& out() { return *out_; }
  const std::string& temp_path() const { return temp_; }

  // Closes the temporary file and renames it over the target. False when
  // any write, the close or the rename failed; the target then is unchanged.
  bool commit();

 private:
  std::string target_;
  std::string temp_;
  FilePtr out_;
  bool done_ = false;
};

}  // namespace tv
