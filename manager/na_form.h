// The NA-import form, menu J item H: the NA list to read and the settings
// every area made from it gets, built into a template area for the data
// store's import.
#pragma once

#include <string>

#include "manager/manager_state.h"
#include "store/records.h"

namespace tv {

// Asks for the list and the settings, then imports the list's new areas
// (na_list_import shows its own progress and totals). Esc imports nothing.
void na_import_form(sm_state& s);
// The key hook of the form: that of the area form, over its own fields.
int na_import_key_hook(sm_state& s);

// The texts of the form's fields 1 to 12, as the template takes them.
struct na_settings {
  std::string password, passthru, level, group, feed, aka, dos_dir, bbs_dir, msg_file, to, is_private, echoed;
};
// The template area of the settings: active, no byte counted, its DOSDir
// with the separator added; numbers in their low 16 bits.
area_record na_template(const na_settings& t);

}  // namespace tv
