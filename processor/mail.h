// The processor's netmails: the run's one writer for the netmail
// directory, with the PID and FLAGS texts every message of the processor
// carries, and the semaphore after each.
#pragma once

#include <optional>
#include <string>

#include "lib/netmail.h"
#include "processor/processor_state.h"

namespace tv {

// The product name and the PID text (message 0xE116 with the product
// name, the version, " " and "").
constexpr const char* product_name = "TOLVAN";
std::string processor_pid_text();

// The run's writer for the configured netmail directory, made at its first
// use; every netmail of the run goes through it, so the directory is read
// once and not for every message.
netmail_writer& run_netmail(processor_state& s);

// Writes one netmail of the processor with its PID text and the FLAGS text
// of message 0xE117 for a file attach, else 0xE119, then touches the
// semaphore. `notice` hears the number before the message is linked. The
// path written, or none (nothing is left behind).
std::optional<std::string> processor_netmail_send(processor_state& s, const netmail_fields& fields,
                                                  const netmail_body& body,
                                                  const netmail_writer::link_notice& notice = {});

}  // namespace tv
