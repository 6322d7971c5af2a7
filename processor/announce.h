// Announcements of the placed files: the lines of each file collected per
// target (message base, addressee, private and echo flags) in work_dir +
// "$ANN", then assembled per target, cut into messages of 200 lines and
// posted into the PCBoard message bases.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/msgbase.h"
#include "lib/record_bytes.h"
#include "processor/processor_state.h"
#include "store/records.h"

namespace tv {

// One announcement target of ALIST.DAT, a plain sequence of them.
//   offset  width  content
//    0      u32    list number
//    4      66     message base path (NUL-padded)
//   70      26     addressee (NUL-padded)
//   96      u8     private
//   97      u8     echoed
// The two texts are as wide as an area's own fields and, like those, may
// fill them to the last byte without a NUL, so that a target is kept whole.
struct alist_record : record_bytes<98> {
  TV_REC_U32(list, 0)
  TV_REC_TEXT_WHOLE(msg_base, 4, 66)
  TV_REC_TEXT_WHOLE(to_name, 70, 26)
  TV_REC_U8(is_private, 96)  // `private`
  TV_REC_U8(echoed, 97)
};
static_assert(sizeof(alist_record) == 98, "ALIST.DAT records are 98 bytes");

// One area that contributed to a list, in a ".LST" file, a plain sequence
// of them in the order the areas first contributed.
//   offset  width  content
//    0      u32    list number
//    4      u32    area number (0: an unknown area, told apart by its tag)
//    8      16     area tag (zero-padded)
struct announce_list_entry : record_bytes<24> {
  TV_REC_U32(list, 0)
  TV_REC_U32(area, 4)
  TV_REC_TEXT(tag, 8, 16)
};
static_assert(sizeof(announce_list_entry) == 24, "list entries are 24 bytes");

// Where one announcement goes; `list` is its number in ALIST.DAT.
struct announce_target {
  std::string msg_base;
  std::string to_name;
  uint8_t is_private = 0;
  uint8_t echoed = 0;
  uint32_t list = 0;
};

// Message base and addressee equal without regard to case, both flags equal.
bool announce_target_same(const alist_record& r, const announce_target& t);

// The lines of an announcement message at most, and the pieces at most.
constexpr unsigned announce_piece_lines = 200;
constexpr unsigned announce_max_pieces = 100;

// The extension of the area text files of list `list`: three lower-case
// hexadecimal digits, or the whole hexadecimal number from 4096 on, so that
// no two lists share one.
std::string announce_list_extension(uint32_t list);
// The text file of one area's lines for one list; an unknown area (number
// 0) has one per tag, named by the tag's bytes upper-cased in hexadecimal.
std::string announce_text_path(const processor_state& s, uint32_t area, std::string_view tag, uint32_t list);
std::string announce_list_path(const processor_state& s, uint32_t list);  // "%s%lu.LST"
std::string announce_ann_path(const processor_state& s, uint32_t list);   // "$CMP" + "%lu.ANN"

// Makes the run's own collection in the work directory's "$ANN": a
// directory "C<n>" that no other run has, held by the lock of its OWNER
// file while the run lives, with its "$CMP" and ALIST.DAT holding the
// target of unknown areas as list 0; once per cycle. The work directory
// (without its separator) becomes the temporary-directory override. True
// when ready (also when it already was); false, with one log line per run,
// when the directory or ALIST.DAT cannot be made.
bool announce_init(processor_state& s);

// Removes the run's collection with everything in it, when it is ready.
void announce_cleanup(processor_state& s);

// Appends one line of a placed file's list entry for the area's target,
// with a line end when it has none. False, with a log line, when the work
// directory, ALIST.DAT, the list file or the area's text file cannot be
// made or written.
bool announce_add_line(processor_state& s, const area_record& area, std::string_view line);

// The same for every line of a file's entry, appended with one write once
// `before` (when given) has heard the area's text file and its size then
// and agreed: what finds the lines again after a run that stopped.
using announce_notice = std::function<bool(const std::string& text_path, int64_t size)>;
bool announce_add_lines(processor_state& s, const area_record& area, const std::vector<std::string>& lines,
                        const announce_notice& before = {});

// The target's list number, stored in `target` too: the first equal target
// of ALIST.DAT, else a new record appended with the next list number. A
// short record at the end of the file is ignored and written over. None
// when ALIST.DAT cannot be read or written.
std::optional<uint32_t> alist_find_or_add(processor_state& s, announce_target& target);

// Makes sure the list file at `list_path` has the area's entry: for area 0
// an entry of the same tag (in any case), else one of the same number. A
// missing list file is created. False when it cannot be read or written.
bool announce_list_add_area(processor_state& s, std::string_view list_path, std::string_view tag, uint32_t area,
                            uint32_t list);

// Assembles every announcement the run collected (ANNOUNCE.HDR with its
// macros expanded when it exists, then each area's heading and lines),
// posts it in messages of at most 200 lines, then does the same for each
// collection that no running program holds (what a run stopped before it
// posted collected) and removes it, and starts a fresh cycle. A post that
// fails is shown in the status window and logged with its list, base,
// areas and code; the other pieces and targets are still posted.
void announce_post_all(processor_state& s);

// The message header of the posts into `target` for a text in `pieces`
// pieces, of which this is piece `piece` (from 1), dated by the cached time.
pcb_msg_header announce_header(const processor_state& s, const announce_target& target, unsigned piece,
                               unsigned pieces);

}  // namespace tv
