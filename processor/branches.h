// The branches of a run: exactly one runs, with its status and phase lines.
#pragma once

#include "processor/options.h"
#include "processor/processor_state.h"

namespace tv {

void branch_run(processor_state& s, const processor_options& o);

}  // namespace tv
