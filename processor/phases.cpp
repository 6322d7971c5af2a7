// The seams of the jobs: each calls the function named beside it once its
// module is part of the program; until then it does nothing.
#include "processor/phases.h"

#include "processor/accounting.h"
#include "processor/announce.h"
#include "processor/hatch.h"
#include "processor/hatch_interactive.h"
#include "processor/inbound.h"
#include "processor/maint.h"
#include "processor/orphans.h"
#include "processor/uptest.h"

namespace tv {

bool hatch_interactive_phase(processor_state& s) { return hatch_interactive(s) == 1; }
bool hatch_from_file_phase(processor_state& s, const std::string& path) { return hatch_from_file(s, path) == 1; }
void accounting_phase(processor_state& s) { accounting_run(s, work_dir_of(s.store)); }
void counters_clear_phase(processor_state& s) { byte_counters_clear(s); }
void maintenance_requests_phase(processor_state& s) { maint_requests_process(s); }
void inbound_tics_phase(processor_state& s) { inbound_tics_process(s); }
void announcements_phase(processor_state& s) { announce_post_all(s); }
void orphans_phase(processor_state& s) { orphans_delete(s); }
void upload_test_phase(processor_state& s) {
  if (uptest_pending(s)) uptest_run(s);
  uptest_cleanup(s);
}
void announce_cleanup_phase(processor_state& s) { announce_cleanup(s); }

}  // namespace tv
