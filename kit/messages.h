// Numbered messages and help topics from the message file TV_SM.HLP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Names the message file; it is looked for in the current directory,
// then in each directory of PATH. True when it was found and read.
bool msg_file_select(std::string_view bare_name);
// Reads the message file at `path` itself (the program directory's copy).
bool msg_file_load(std::string_view path);
// Forgets the message file and the help file.
void msg_file_unload();
bool msg_file_loaded();
// The Linux path of the loaded message file, or empty.
const std::string& msg_file_path();
// What the reader found wrong in the loaded file, one text per fault
// ("line 12: message E200 given twice"); the faulty lines were skipped.
const std::vector<std::string>& msg_file_problems();

// The text of message `number` (at most 254 characters), or
// "Error: No Default Message File Found" when no message file is loaded.
// A number the file lacks gives "Error: Message NNNN Not Found".
std::string msg_text_get(uint16_t number);

// Reads the help windows' file (a file of the same format); until one is
// read, help topics come from the message file.
bool help_file_load(std::string_view path);
const std::vector<std::string>& help_file_problems();

// The text of help topic `topic` (its lines, each ended by "\n"), when the
// file has it.
std::optional<std::string> help_topic_get(uint16_t topic);
// The title of help topic `topic` (may be empty), when the file has it.
std::optional<std::string> help_title_get(uint16_t topic);

}  // namespace tv
