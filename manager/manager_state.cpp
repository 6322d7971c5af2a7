// The system manager's own paths.
#include "manager/manager_state.h"

#include <strings.h>

#include "lib/paths.h"

namespace tv {

// Splits argv[0] once and takes every path from that one result; program_name must be filled
// before os2_named is worked out, and tv_sm2 matches as well.
void sm_paths_set(sm_state& s, const std::string& argv0) {
  program_location at = program_locate(argv0);
  s.program_drive = at.drive;
  s.program_dir = at.dir;
  s.program_name = at.name;
  s.program_ext = at.ext;
  s.os2_named = strcasecmp(s.program_name.c_str(), "TV_SM2") == 0;
  s.store.paths = data_paths_in(at.home());
  s.log_path = at.home() + "TV_SM.LOG";
  s.help_path = at.home() + "TV_SM.HLP";
}

}  // namespace tv
