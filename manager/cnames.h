// The BBS's conference files: locating them through PCBOARD.DAT, reading
// a conference's records and fields, the conference-number dialog, and
// the look-up that the area and NA-import forms run on F2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "lib/lookup.h"
#include "manager/manager_state.h"

namespace tv {

// ".@@@" records are read up to this many bytes; ".ADD" records are this
// size.
constexpr size_t cnames_conf_read_max = 548;
constexpr size_t cnames_add_record_size = 256;

// Field type codes of a conference (one bit each; any odd code is the
// name). The three that the forms fill; the others are listed in cnames.cpp.
enum : uint32_t {
  cnames_type_name = 0x01,
  cnames_type_msg_file = 0x02,    // the message base
  cnames_type_file_list = 0x20,   // the file description list
  cnames_type_file_dir = 0x40,    // the file directory
};

// Locates the conference files: PCBOARD.DAT as s.pcboard has it (searched
// when not found yet), its line 31 followed by ".@@@" and ".ADD", both
// present, and the ".@@@" record size (not 0). 1 located, 0 not (a debug
// line says why).
int cnames_open(sm_state& s);

// Record `record` (from 1) of ".@@@" into `conf_record` (the record's
// size, at most 548 bytes of it) and/or of ".ADD" into `add_record` (256
// bytes); a null pointer asks for nothing. 1 when every record asked for
// was read whole; 0 when the files are not located, nothing is asked for,
// a file cannot be read or the record lies past its end.
int cnames_read(sm_state& s, int record, std::string* conf_record, std::string* add_record);

// The conference name of `record`: up to 13 characters of its ".@@@"
// record, then the ".ADD" record's text at 208, at most `size` - 1 in
// all. `out` is emptied first. 0 when `size` is below 4, the files are not
// located or a record cannot be read.
int cnames_name(sm_state& s, int record, std::string& out, size_t size);

// The field of `record` that `type` selects, copied to its first NUL, to
// the end of the record as read and to at most `size` - 1 characters (the
// 0x400000 field: 4 bytes). `out` is emptied first. 1 copied (the text may
// be empty); 0 as for cnames_name, for a code that selects nothing, or for
// a field that starts past the end of the record as read.
int cnames_field(sm_state& s, int record, uint32_t type, std::string& out, size_t size);

// The "Conference Lookup" dialog: 1 with `number` (0 to 32767); 0 when
// the conference files cannot be located (no window opens), on Esc, for
// an empty field, or for a number out of range or not a whole number.
int conference_ask(sm_state& s, int& number);

// What the F2 key of the area form and the NA-import form fills: the
// chosen conference and three texts of its record. Each text is as the
// record holds it (to its first NUL, at most 79 characters), never cut to
// a form's field; none when the field lies past the end of the record. A
// form puts a text into its DOSDir, BBSDir or MsgFile field only when it
// is not empty and fits; otherwise that field keeps its text (with a debug
// line when the text is too long).
struct conference_paths {
  int number = 0;
  std::optional<std::string> dos_dir, bbs_dir, msg_file;
};

// Asks for a conference number (conference_ask) and reads conference c
// (record c + 1). Found: the conference's texts. None: no conference (the
// operator cancelled or typed nothing, a number out of range or not whole,
// or one past the last conference). Failed: the conference files cannot be
// located or read. Why goes to the debug log only; with none or failed the
// form changes nothing.
lookup<conference_paths> conference_lookup(sm_state& s);

}  // namespace tv
