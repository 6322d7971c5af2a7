// Numbered messages and help topics from the message file TV_SM.HLP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// Names the message file; it is looked for in the current directory,
// then in each directory of PATH. True when it was found and read.
bool msg_file_select(std::string_view bare_name);
// Reads the message file at `path` itself (the program directory's copy).
bool msg_file_load(std::string_view path);

// The text of message `number` (at most 254 characters), or
// "Error: No Default Message File Found" when no message file is loaded.
std::string msg_text_get(uint16_t number);

// The text of help topic `topic`, when the file has it.
std::optional<std::string> help_topic_get(uint16_t topic);

}  // namespace tv
