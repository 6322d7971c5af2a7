// The answers to maintenance requests (welcome, error, Maint, billing, help
// and area-list responses), the forwarding of the collected commands to
// each feed's file-echo manager, and the clean-up of the phase's directory.
#pragma once

#include <cstdint>
#include <string>

#include "processor/maint.h"
#include "processor/processor_state.h"

namespace tv {

// The lines of a list or a forward file that one message carries, and the
// most messages one of them is cut into.
constexpr unsigned response_piece_lines = 250;
constexpr unsigned response_piece_max = 998;

// The attribute bits of a node_flags word: hold for H, else crash for C,
// and crash for I, ORed: C with I gives 0x0002.
uint16_t netmail_flavour(uint16_t node_flags);

// The last line of every response the phase composes itself (0xE504).
std::string response_footer();

// The welcome for a node just created from its request: the welcome file
// with its macros expanded, then the footer. True when it was sent.
bool maint_send_welcome(processor_state& s, const maint_phase& phase, const maint_request& req);

enum class maint_error { unknown_node, node_not_added, wrong_password };

// The error response of a refused request. True when it was sent.
bool maint_send_error(processor_state& s, const maint_phase& phase, const maint_request& req, maint_error why);

// After a valid request (already marked received): the Maint response
// that req.maint holds, then billing, help and the area lists as wanted.
void maint_send_responses(processor_state& s, const maint_phase& phase, maint_request& req);

// Once after the last request: every forward file of the phase goes to its
// feed's manager, and the phase's directory is emptied and removed. A
// forward file whose message could not be written stays, with the
// directory, for the next run.
void maint_forward_and_cleanup(processor_state& s, const maint_phase& phase);

}  // namespace tv
