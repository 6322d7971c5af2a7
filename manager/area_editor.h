// The area editor, menu J items A to C: add an area, pick one and edit it,
// tag areas and delete them, each change written to AREAS.DAT at once;
// and the field hooks that the NA-import and re-assignment forms share
// with the area form (the pick-only Aka and Feed fields, the directory
// fields with the conference look-up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "manager/manager_state.h"

namespace tv {

// Adds an area; a live area's tag (in any case) is refused, and the new
// area gets its empty link block.
void menu_area_add(sm_state& s);
// Edits the picked area: only the fields the operator changed are written,
// into the area as it stands when the form is accepted.
void menu_area_edit(sm_state& s);
// Deletes the tagged areas and their link blocks.
void menu_area_delete(sm_state& s);

// The key hook of the area form: F2 picks an AKA or a feed into the field
// the cursor is in, or fills DOSDir, BBSDir and MsgFile from a conference;
// F10 accepts (the configuration is not marked modified).
int area_key_hook(sm_state& s);
// The key hook of a form whose DOSDir, BBSDir and MsgFile fields are
// numbered `dos_dir_field` and the two after it, and whose Aka and Feed
// fields follow the shared protocols: what area_key_hook does.
int area_form_key(sm_state& s, int dos_dir_field);

// The hooks of the Aka (6) and Feed (5) fields of the area and NA-import
// forms, and of their DOSDir, BBSDir and MsgFile fields. The prompts are
// the NA-import form's while na_form_active is set.
void area_aka_field_enter(sm_state& s);
void area_aka_field_leave(sm_state& s);
void area_feed_field_enter(sm_state& s);
void area_feed_field_leave(sm_state& s);
void dir_field_enter(sm_state& s);
void dir_field_leave(sm_state& s);

// The pick-only Feed-field protocol. On entering Feed field `number` its
// number is remembered and the prompt is `prompt`; on leaving it (also on
// accepting and on Esc) the remembered number goes back into the field,
// whatever was typed, and the prompt is `prompt`.
void feed_field_enter(sm_state& s, int number, uint16_t prompt);
void feed_field_leave(sm_state& s, uint16_t prompt);
// For a key hook that read `key`: F2 in an active Feed field puts the feed
// picked from the list into it, 0 (no feed) after Esc or for an empty
// list; a list that could not be read (its window said so) leaves the
// field alone. The key to hand on to the form, F2 included.
int feed_field_key(sm_state& s, int key);

// The width of an area's directory and file fields: 65 characters and
// the NUL of their 66 bytes.
constexpr size_t area_path_width = 65;
// The validator of an area's DOSDir field: 0 when the text with the
// separator it gets still fits the field; otherwise a window until a key,
// and 1.
int dos_dir_check(std::string_view text);
// Why the three texts cannot go into an area, or "": a DOSDir without room
// for its separator, or a text longer than an area holds.
std::string area_paths_refusal(const std::string& dos_dir, const std::string& bbs_dir, const std::string& msg_file);

}  // namespace tv
