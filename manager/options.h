// The system manager's command line: -c, -L, -D, and -? or -H.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv {

// The longest -c value each build takes; a longer one is refused, never cut.
constexpr size_t sm_config_path_max = 259;
constexpr size_t sm_config_path_max_dos = 79;

struct sm_options {
  uint32_t run_bits = 0;  // bits to add to run_options
  std::optional<std::string> config_path;  // the last -c
};

enum class sm_options_outcome { run, usage, bad_option };

struct sm_options_result {
  sm_options_outcome outcome = sm_options_outcome::run;
  sm_options options;
};

// Reads argv[1] .. argv[argc-1] from left to right. Each option is known
// by its second character, upper-cased; the first may be any character.
// -? and -H end the reading with `usage`; an unknown letter, an argument
// shorter than two characters or a -c value longer than
// `config_path_max` with `bad_option`.
sm_options_result sm_options_parse(const std::vector<std::string>& args, size_t config_path_max);

}  // namespace tv
