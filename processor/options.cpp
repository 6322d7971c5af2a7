// The option table of the file processor.
#include "processor/options.h"

#include <cctype>

#include "processor/processor_state.h"

namespace tv {

// Turns the argument list into settings, then picks the single job of a run from them.
// options_parse fills one result as it goes, so a refusal or a usage request still returns what
// earlier arguments set. branch_choose takes the parsed options together with a separate word of
// run bits.
options_result options_parse(const std::vector<std::string>& args) {
  options_result r;
  processor_options& o = r.options;
  auto bad = [&](const std::string& arg) {
    r.outcome = options_outcome::bad_switch;
    r.bad_argument = arg;
    return r;
  };
  for (const std::string& arg : args) {
    if (arg.size() < 2) return bad(arg);
    std::string value = arg.substr(2);  // the text after the letter
    switch (std::toupper(static_cast<unsigned char>(arg[1]))) {
      case '!':
        o.run_bits |= run_hatch;
        if (!value.empty() && value[0] == '@') {
          // The '@' is not counted: 99 characters after it pass, 100 are refused.
          if (value.size() - 1 > hatch_file_path_max) return bad(arg);
          o.hatch_file_path = value.substr(1);
          o.interactive_hatch = false;
        } else {
          o.run_bits |= run_interactive_hatch;
          o.interactive_hatch = true;
        }
        break;
      case '?':
      case 'H':
        r.outcome = options_outcome::usage;
        return r;
      case 'A': o.run_bits |= run_accounting; break;
      case 'C':
        if (value.size() > config_path_max) return bad(arg);
        o.config_path = value;
        break;
      case 'D':
        o.run_bits |= run_debug;
        break;
      case 'E': o.run_bits |= run_clear_counters; break;
      case 'P': o.pcbdat_path = value; break;
      // The character's code is kept, not its digit value: -T5 gives 53, and -T alone gives 0.
      case 'T': o.pause_seconds = value.empty() ? 0 : static_cast<unsigned char>(value[0]); break;
      default: return bad(arg);
    }
  }
  return r;
}

branch branch_choose(const processor_options& o, uint32_t run_options) {
  // Must come first, since both hatch forms set run_hatch.
  if (o.interactive_hatch) return branch::interactive_hatch;
  if (run_options & run_hatch) return branch::hatch_from_file;
  if (run_options & (run_accounting | run_clear_counters)) return branch::accounting;
  return branch::normal_run;
}

}  // namespace tv
