// The interactive hatch (-!): a form that fills the hatch inputs, its key
// hook and the checks of its area and release fields, and then the
// sending steps that the keyword file's hatch shares.
#pragma once

#include <string_view>

#include "processor/processor_state.h"

namespace tv {

// Runs the hatch form and, when it is accepted, hatch_send. 1 when the
// file was hatched; 0 after Esc, when the hatch failed, or when no key can
// come from a terminal: no form is shown then, and one log line says so.
int hatch_interactive(processor_state& s);

// The form's key hook: the next key, with F10 turned into the accept key
// after the status line is redrawn.
int hatch_form_key_hook(processor_state& s);

// The area field's check: 0 accepts a tag (trailing blanks cut) of a live
// area; 1, after an error window, for an empty tag, an unknown or deleted
// area's, or an index that cannot be read.
int hatch_check_area(processor_state& s, std::string_view text);

// The release field's check: 0 accepts a text shaped MM/DD/YY HH:MM:SS; 1,
// after an error window, for any other.
int hatch_check_release(std::string_view text);

}  // namespace tv
