// The alias form (main menu item E) and the two archiver forms (items A
// and B of sub-menu F): they change the alias and archiver blocks in
// memory; an accept with F10 marks the configuration modified.
#pragma once

#include "manager/manager_state.h"

namespace tv {

// The five names the file processor answers to. Alias 1 is set to TOLVAN
// whenever the form opens (also when it is then left with Esc) and shown
// only; aliases 2 to 5 are taken in upper case.
void form_aliases(sm_state& s);

// The nine archiver command lines of the DOS or the OS/2 set (Arc, Arj,
// Lha, Pak, Rar, Sqz, UnZip, Zip, Zoo), each with its Run In Window switch.
// A line is written back only when the operator changed it, so that a
// stored line longer than the 60 positions shown comes back whole.
void form_archivers_dos(sm_state& s);
void form_archivers_os2(sm_state& s);

}  // namespace tv
