// The message file TV_SM.HLP: numbered message texts and help topics, the
// search for it, and the file a program installs for msg_text_get.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

class File;

// The text when no message file is loaded.
constexpr std::string_view msg_file_missing_text = "Error: No Default Message File Found";

// `text` for a log: when it ends with the missing-file text, which has no
// line end of its own, a line end is added so that the lines of a run
// without its message file do not run together.
std::string msg_missing_text_ended(std::string_view text);

// One message file as read: its messages, its help topics and what was
// wrong in it. A program owns one for its run and installs it with
// msg_file_use; the kit owns the help windows' copy.
class message_file {
 public:
  // Reads the file at `path` (a stored path text); the file read before is
  // forgotten only when this one could be read. False when it cannot be.
  bool load(std::string_view path);
  // Looks for `bare_name` in `program_dir` (with its separator), then in
  // `program_file_dir` when it is given and another directory (the
  // installed program's, when the program directory holds a link to it:
  // running_program_dir), then in the current directory, then in each
  // directory of PATH, and reads the first one that can be read; nothing is
  // loaded when none can. A name with a directory part is read as it stands.
  bool select(std::string_view bare_name, std::string_view program_dir, std::string_view program_file_dir = {});
  // Forgets everything read.
  void clear();

  bool loaded() const { return loaded_; }
  // The Linux path of the file read, or empty.
  const std::string& path() const { return path_; }
  // What the reader found wrong, one text per fault ("line 12: message
  // E200 given twice"); the faulty lines were skipped.
  const std::vector<std::string>& problems() const { return problems_; }
  // Where the last select looked, in order: the program directory (empty
  // when none was given), the program file's directory when it was looked
  // in, the current directory, then those of PATH; for a name with a
  // directory part, that name alone.
  const std::vector<std::string>& searched() const { return searched_; }
  // The program file's directory that the last select looked in after the
  // program directory (with its separator), or empty when it did not.
  const std::string& program_file_dir() const { return program_file_dir_; }

  // The text of message `number` (at most 254 characters);
  // msg_file_missing_text when nothing is loaded, "Error: Message NNNN Not
  // Found" when the file lacks the number.
  std::string text_get(uint16_t number) const;
  // Help topic `topic`: its lines, each ended by "\n", when the file has it.
  std::optional<std::string> topic_get(uint16_t topic) const;
  // The title of help topic `topic` (may be empty), when the file has it.
  std::optional<std::string> title_get(uint16_t topic) const;

 private:
  struct help_entry {
    std::string title;
    std::string text;
  };
  // Reads the whole of `f` into this file.
  void parse(File& f);

  bool loaded_ = false;
  std::string path_;
  std::map<uint16_t, std::string> messages_;
  std::map<uint16_t, help_entry> topics_;
  std::vector<std::string> problems_;
  std::vector<std::string> searched_;
  std::string program_file_dir_;
};

// The directory of the program file that runs, every link resolved (with
// its separator), or empty when it cannot be told.
std::string running_program_dir();

// Installs the message file that msg_text_get reads (not owned); nullptr:
// none, so every text is msg_file_missing_text.
void msg_file_use(const message_file* file);
// The installed message file, or null.
const message_file* msg_file_current();

// The text of message `number` from the installed message file.
std::string msg_text_get(uint16_t number);
// The same as a line: a line end is added to a text that has none (the
// error texts of a missing file or number), so lines never run together.
std::string msg_line_get(uint16_t number);

// Installs a message file for a scope and puts the one before back.
class scoped_message_file {
 public:
  explicit scoped_message_file(const message_file& file) : previous_(msg_file_current()) { msg_file_use(&file); }
  ~scoped_message_file() { msg_file_use(previous_); }
  scoped_message_file(const scoped_message_file&) = delete;
  scoped_message_file& operator=(const scoped_message_file&) = delete;

 private:
  const message_file* previous_;
};

// The one line that says where `name` was looked for by the last
// select of `messages` and not found, with its line end.
std::string message_file_missing_line(const message_file& messages, std::string_view name);

}  // namespace tv
