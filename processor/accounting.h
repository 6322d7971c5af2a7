// Byte counters and the reports made of them: clearing every counter
// (-E), the accounting run (-A) with its node and feed reports, the area
// list of one node, and the values of the system macros.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "processor/macros.h"
#include "processor/processor_state.h"
#include "store/records.h"

namespace tv {

// Sets `bytes` of every area, node and feed record (deleted ones too) and
// the configuration's total_bytes to 0, each record file held deny-write
// and under its update lock; a file that cannot be cleared gets a log
// line. Always 1.
int byte_counters_clear(processor_state& s);

// Writes the report of every live node and every live feed as temporary
// files in `directory`, appends them to TOLVAN.RPT and sends each node its
// own report by netmail. Always 1.
int accounting_run(processor_state& s, std::string_view directory);

// The cost of `bytes` at the configured average speed and price per
// minute, shared by `share` (1 for a feed, the node header's count for a
// node): computed in extended precision, rounded to single precision.
// 0 when the speed or the share is 0.
float transfer_cost(float cost_per_minute, uint16_t average_cps, uint32_t bytes, uint32_t share);

// The report of one node (one feed) in a new temporary file in
// `directory`; its path, which the caller deletes, or none for a null
// record or when the file cannot be written (nothing is left behind).
std::optional<std::string> node_report_write(processor_state& s, const node_record* node, std::string_view directory);
std::optional<std::string> feed_report_write(processor_state& s, const feed_record* feed, std::string_view directory);

// The area list of one node in a new temporary file in `directory`: the
// areas it is linked to when `linked`, the others when `unlinked`, in
// AREAS.DAT order. None for a null record or when AREAS.DAT, DROPS.DAT or
// the list cannot be read or written (nothing is left behind).
std::optional<std::string> area_list_write(processor_state& s, const node_record* node, bool linked, bool unlinked,
                                           std::string_view directory);


}  // namespace tv
