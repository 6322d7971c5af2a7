// The option table of the system manager.
#include "manager/options.h"

#include <cctype>

#include "manager/manager_state.h"

namespace tv {

sm_options_result sm_options_parse(const std::vector<std::string>& args, size_t config_path_max) {
  sm_options_result r;
  sm_options& o = r.options;
  for (const std::string& arg : args) {
    // Must come before the switch, which reads arg[1].
    if (arg.size() < 2) {
      r.outcome = sm_options_outcome::bad_option;
      return r;
    }
    switch (std::toupper(static_cast<unsigned char>(arg[1]))) {
      case '?':
      case 'H': r.outcome = sm_options_outcome::usage; return r;
      case 'C':
        // The two option characters do not count: with a limit of 79, an argument of 81 characters
        // passes and one of 82 is refused. A bare -c gives a path that is present but empty.
        if (arg.size() - 2 > config_path_max) {
          r.outcome = sm_options_outcome::bad_option;
          return r;
        }
        o.config_path = arg.substr(2);
        break;
      case 'D':
        // Debugging turns the log on as well.
        o.run_bits |= sm_run_debug | sm_run_log;
        break;
      case 'L': o.run_bits |= sm_run_log; break;
      default: r.outcome = sm_options_outcome::bad_option; return r;
    }
  }
  return r;
}

}  // namespace tv
