// Entries of a BBS file description list: the word wrap of descriptions,
// formatting an entry, and replacing, adding or removing one in a list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

constexpr size_t filelist_desc_width = 45;  // characters of description a line
constexpr size_t filelist_max_lines = 12;   // first line and 11 continuation lines

// Word-wraps `text` at 45 columns: a blank at or before the 46th character
// of a line becomes a line feed (never the line's first character), else a
// line feed goes before it (a hard break). Line feeds of the text end lines too.
std::string desc_wrap(std::string_view text);

// The lines of a file's entry, each ending in a line feed: the first line
// "%-12.12s%9.9s  %-8.8s  %-45.45s" (name upper-cased) and one continuation
// line of 31 blanks, "| " and a description line for each further line
// of the wrapped description (empty lines dropped), at most `count` lines
// in all. Nothing when `count` is 0.
std::vector<std::string> filelist_entry_format(std::string_view name, std::string_view size_text,
                                               std::string_view date_text, std::string_view description,
                                               size_t count = filelist_max_lines);

// Rewrites the list at `list_path`: the first entry of the file `name`
// (its first line and the continuation lines after it) gives way to the
// non-empty texts of `lines`; without such an entry they are appended; with
// no non-empty text the entry is removed. A name matches whole: "README"
// is not the entry of "README.TXT". A list that holds an entry of the
// name is written to a temporary file beside it and renamed over it, so on
// any failure it stays whole; a new name's entry is appended in place
// (a failed append is cut off again). 1 when done; 0 when the list cannot
// be read or the copy or the entry not written.
int filelist_entry_replace(std::string_view list_path, const std::vector<std::string>& lines, std::string_view name);

// The fields of an entry's lines: name, size and date text of the first
// line without their padding, and the description lines of all the lines,
// each ended by a line feed.
struct filelist_fields {
  std::string name, size_text, date_text, description;
};
filelist_fields filelist_entry_parse(const std::vector<std::string>& lines);

// The lines of the first entry of `name` in the list (at most `max_lines`),
// or none when the list cannot be read or holds no entry of that name.
std::optional<std::vector<std::string>> filelist_entry_lookup(std::string_view list_path, std::string_view name,
                                                              size_t max_lines = filelist_max_lines);

}  // namespace tv
