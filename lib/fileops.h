// File copy, move, append and split. Every write, flush and close is
// checked; a failed operation reports 0 (none for the splitters).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Copies `source` to `target` byte for byte and gives the copy the
// source's last-write time and permissions; an existing target (a link
// there too, never followed) is replaced by the copy, which is made under
// a temporary name beside it and renamed into place once whole. 0 when a
// path is empty, both texts are equal without regard to case or name one
// file, the source cannot be read or the copy cannot be written (nothing
// is left of it then, and the target stays as it was).
int file_copy(std::string_view source, std::string_view target);

class File;
// The same from a file the caller holds open, copied from its start (its
// own offset does not move, so that one open serves several copies), so
// that the copy is of the file that was opened and checked, whatever its
// name stands for now. A `mtime` other than 0 is the copy's last-write
// time in place of the source's.
int file_copy_from(File& source, std::string_view target, std::time_t mtime = 0);

// The same into `target`, a new file the caller made and holds open (it
// puts it in place itself).
int file_copy_into(File& source, File& target, std::time_t mtime = 0);

// Moves a file by renaming it or, when the two paths lie on different file
// systems, by copying it as file_copy does and deleting the source. Either
// way an existing target is refused and left as it was (callers delete it
// first). 1 only when the file is at its new place and gone from the old
// one; a failed copy keeps the source.
int file_move(std::string_view source, std::string_view target);

// Appends the whole of `source` to `target`, creating the target when it
// does not exist. 0 when a path is empty, the source is missing or is the
// target itself, or a read or write fails (the target is then put back as
// it was).
int file_append(std::string_view target, std::string_view source);

// Splits the text file `source` into pieces of at most `lines_per_piece`
// lines (a line of more than 1023 characters counts as several), at most
// `max_pieces` pieces, named by `template_path`'s drive and directory,
// `base_name` and ".001", ".002" ... Each piece is created before the split
// knows whether a line is left, so an exact multiple of `lines_per_piece`
// lines ends with an empty piece. The paths of the pieces made, in order;
// none when an argument is unusable, the source cannot be read or a piece
// cannot be written (the pieces made are then deleted).
std::optional<std::vector<std::string>> file_split_lines(std::string_view source, std::string_view template_path,
                                                         std::string_view base_name, unsigned lines_per_piece,
                                                         unsigned max_pieces);

// The same for a file of any content, in pieces of at most `piece_bytes`.
std::optional<std::vector<std::string>> file_split_bytes(std::string_view source, std::string_view template_path,
                                                         std::string_view base_name, unsigned piece_bytes,
                                                         unsigned max_pieces);

}  // namespace tv
