// The seams of the jobs: each calls the function named beside it once its
// module is part of the program; until then it does nothing.
#include "processor/phases.h"

#include "processor/inbound.h"

namespace tv {

bool hatch_interactive_phase(processor_state&) { return false; }  // hatch_interactive
bool hatch_from_file_phase(processor_state&, const std::string&) { return false; }  // hatch_from_file
void accounting_phase(processor_state&) {}            // accounting_run
void counters_clear_phase(processor_state&) {}        // byte_counters_clear
void maintenance_requests_phase(processor_state&) {}  // maint_requests_process
void inbound_tics_phase(processor_state& s) { inbound_tics_process(s); }
void announcements_phase(processor_state&) {}         // announce_post_all
void orphans_phase(processor_state&) {}               // orphans_delete
void upload_test_phase(processor_state&) {}           // uptest_pending, uptest_run, uptest_cleanup
void announce_cleanup_phase(processor_state&) {}      // announce_cleanup

}  // namespace tv
