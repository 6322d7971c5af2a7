// The file processor's command line: the option table and the branch it
// chooses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv {

constexpr size_t config_path_max = 259;     // a -c value longer than this is refused
constexpr size_t hatch_file_path_max = 99;  // a -!@ value longer than this is refused

struct processor_options {
  uint32_t run_bits = 0;  // bits to add to run_options (-D's among them)
  std::optional<std::string> config_path;  // the last -c
  std::optional<std::string> pcbdat_path;  // the last -P
  unsigned pause_seconds = 0;              // -T: the code of its character
  std::string hatch_file_path;
  bool interactive_hatch = false;
};

enum class options_outcome { run, usage, bad_switch };

struct options_result {
  options_outcome outcome = options_outcome::run;
  processor_options options;
  std::string bad_argument;  // the argument refused
};

// Reads argv[1] .. argv[argc-1] in order. Each option is known by its
// second character, upper-cased (-A, /A and xa are one option); later ones
// overwrite earlier ones. -? and -H end the reading with `usage`; an unknown
// option, an empty argument or a value too long for its buffer with
// `bad_switch`.
options_result options_parse(const std::vector<std::string>& args);

enum class branch { interactive_hatch, hatch_from_file, accounting, normal_run };

// The one branch a run takes: the interactive hatch first, then a hatch
// from a file, then accounting and/or counter clearing, else the normal run.
branch branch_choose(const processor_options& o, uint32_t run_options);

}  // namespace tv
