// The manager's command line, read left to right.
#include "manager/options.h"

#include <gtest/gtest.h>

#include "manager/manager_state.h"

namespace tv {
namespace {

// Passes argument lists without the program name to sm_options_parse and checks the outcome and,
// for a run, the bits and the configuration path. The rows cover both prefixes, both letter cases,
// the length limit given by `max` and repeated options. They also fix that an argument after -? is
// not judged: "-?", "-Q" is usage, while "-L", "-Q" is a bad option.
TEST(ManagerOptions, Table) {
  // The two rows built on this length need it to equal the 259 they pass as `max`: that length is
  // accepted, one character more is refused.
  const std::string long_path(sm_config_path_max, 'x');
  struct Case {
    std::vector<std::string> args;
    size_t max;
    sm_options_outcome outcome;
    uint32_t bits;
    // nullopt means that no -c was given, while an empty string is a bare "-c"; callers treat the
    // two differently.
    std::optional<std::string> config;
  } cases[] = {
      {{}, 259, sm_options_outcome::run, 0, std::nullopt},
      {{"-d"}, 259, sm_options_outcome::run, sm_run_debug | sm_run_log, std::nullopt},
      {{"/D"}, 259, sm_options_outcome::run, sm_run_debug | sm_run_log, std::nullopt},
      {{"-L"}, 259, sm_options_outcome::run, sm_run_log, std::nullopt},
      {{"-CC:\\BBS\\TOLVAN.CFG"}, 259, sm_options_outcome::run, 0, "C:\\BBS\\TOLVAN.CFG"},
      {{"-c"}, 259, sm_options_outcome::run, 0, ""},
      {{"-cA", "xcB"}, 259, sm_options_outcome::run, 0, "B"},  // the last -c wins; any first character
      {{"-c" + long_path}, 259, sm_options_outcome::run, 0, long_path},
      {{"-c" + long_path + "x"}, 259, sm_options_outcome::bad_option, 0, std::nullopt},
      {{"-c" + std::string(80, 'x')}, 79, sm_options_outcome::bad_option, 0, std::nullopt},
      {{"-L", "-Q"}, 259, sm_options_outcome::bad_option, 0, std::nullopt},
      {{"-?", "-Q"}, 259, sm_options_outcome::usage, 0, std::nullopt},
      {{"/h"}, 259, sm_options_outcome::usage, 0, std::nullopt},
      {{""}, 259, sm_options_outcome::bad_option, 0, std::nullopt},
      {{"-"}, 259, sm_options_outcome::bad_option, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front().substr(0, 12) + " .." + std::to_string(c.args.size()));
    sm_options_result r = sm_options_parse(c.args, c.max);
    EXPECT_EQ(r.outcome, c.outcome);
    // Bits and path count for a run alone; in the usage and bad_option rows they are fillers.
    if (c.outcome != sm_options_outcome::run) continue;
    EXPECT_EQ(r.options.run_bits, c.bits);
    EXPECT_EQ(r.options.config_path, c.config);
  }
}

}  // namespace
}  // namespace tv
