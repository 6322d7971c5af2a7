// The argument-recording child of the tests, linked into the test's own
// directory, and the runs it recorded.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tv::test {

struct recorded_run {
  bool null_input = false;
  std::vector<std::string> args;
};

// A link to the recorder in a temporary directory, and $ARGREC_LOG there.
class Recorder {
 public:
  Recorder() : log_env_("ARGREC_LOG", dir / "runs.log") { symlink(TV_ARGREC_PATH, link().c_str()); }
  // The link's path; `name` another link to the same program.
  std::string link(const std::string& name = "argrec") const { return dir / name; }
  std::string add_link(const std::string& relative) const {
    symlink(TV_ARGREC_PATH, link(relative).c_str());
    return link(relative);
  }
  std::vector<recorded_run> runs() const {
    std::vector<recorded_run> out;
    if (!exists(dir / "runs.log")) return out;
    std::string log = read_file(dir / "runs.log");
    size_t at = 0;
    auto line = [&]() {
      size_t nl = log.find('\n', at);
      std::string l = log.substr(at, nl - at);
      at = nl + 1;
      return l;
    };
    while (at < log.size()) {
      recorded_run r;
      int n = std::stoi(line().substr(4));
      r.null_input = line() == "stdin null";
      for (int i = 0; i < n; ++i) {
        size_t colon = log.find(':', at);
        size_t len = std::stoul(log.substr(at, colon - at));
        r.args.push_back(log.substr(colon + 1, len));
        at = colon + 1 + len + 1;
      }
      out.push_back(r);
    }
    return out;
  }

  TempDir dir;

 private:
  ScopedEnv log_env_;
};

}  // namespace tv::test
