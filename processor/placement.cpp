// File placement: the copy into the area's file directory.
#include "processor/placement.h"

#include "lib/fileops.h"
#include "lib/paths.h"

namespace tv {

bool file_place_in_area(processor_state&, const area_record& area, const std::string& data_path,
                        const tic_record& record) {
  const std::string dir = area.file_dir();
  if (dir.empty()) return true;
  return file_copy(data_path, path_join(dir, record.file)) == 1;
}

}  // namespace tv
