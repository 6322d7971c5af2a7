// File placement: an accepted or hatched file made available on the BBS
// in its area's file directory.
#pragma once

#include <string>

#include "processor/processor_state.h"
#include "processor/tic.h"
#include "store/records.h"

namespace tv {

// Places the file at `data_path`, described by `record`, into `area`.
// True when the file was copied into the area's file directory or the
// area has none; false when the copy into the area failed.
bool file_place_in_area(processor_state& s, const area_record& area, const std::string& data_path,
                        const tic_record& record);

}  // namespace tv
