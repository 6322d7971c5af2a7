// Running external programs (archivers, the upload test) synchronously:
// in a kit window that shows their output, or over the full screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/environment.h"

namespace tv {

// The most arguments an argument-vector run passes (behind the program).
constexpr size_t program_args_max = 28;

// What the result of a direct run is.
enum : int { spawn_exit_code = 0, spawn_no_memory = 1, spawn_failed = 3 };

// The error numbers of a direct run that did not start.
enum : uint16_t {
  spawn_error_other = 1,
  spawn_error_not_found = 2,
  spawn_error_access = 5,
  spawn_error_memory = 8,
  spawn_error_environment = 10,
  spawn_error_format = 11,
};

// The result of an argument-vector run that could not be started.
constexpr uint16_t spawn_argv_failed = 65535;

// Runs `program` with `args` (each one argument, never split again and
// never seen by a shell) and waits for it. A program text that holds
// ".EXE" or ".COM" in any case is run directly: it is not looked for
// along PATH, and the result is its exit code or one of the error numbers
// above. Any other is run through program_spawn_argv with the first 28
// arguments. `in_window`: the output goes into a "Spawning Program"
// window; else the child gets the full screen. `swap_mode` has no effect.
uint16_t program_run(std::string_view program, const std::vector<std::string>& args, bool in_window,
                     uint8_t swap_mode);

// Runs `program` with at most 28 of `args` and waits. A program text
// without a directory is looked for in the current directory, then along
// PATH, as typed and then with ".EXE" and ".CMD"; a script runs through
// its "#!" line. The exit code (128 + the signal for a child killed by
// one), or 65535 when it could not be run.
uint16_t program_spawn_argv(std::string_view program, const std::vector<std::string>& args, bool in_window,
                            uint8_t swap_mode);

// The Linux path of the program file `program` names: through the path
// resolver when it holds a directory or a drive, else in the current
// directory and, with `search_path`, the directories of PATH (trying, when
// it has no extension, after the name as typed ".EXE" and ".CMD", or in
// the DOS-layer build ".COM", ".EXE", ".BTM" and ".BAT"). An executable
// regular file is preferred; a plain one is taken when there is none.
std::optional<std::string> program_find(std::string_view program, bool search_path,
                                        bool dos_build = build_is_dos());

// The words of a command template: split at runs of blanks and tabs.
std::vector<std::string> command_words(std::string_view text);

// The bytes of child output that a window shows: printable ASCII, line
// feeds and tabs as they are, UTF-8 characters as their PC bytes (or "?"),
// everything else dropped. `pending` carries an incomplete UTF-8
// sequence from one piece of output to the next.
std::string child_output_printable(std::string_view bytes, std::string& pending);

}  // namespace tv
