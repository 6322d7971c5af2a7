// The fsxNet file-echo list of tests/fixtures/fsxnet: where it lies and
// the tag and description of each of its areas, in the list's order.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tv::test {

inline std::string fsx_file_path() { return std::string(TV_SOURCE_DIR) + "/tests/fixtures/fsxnet/fsx_file.na"; }

inline const std::vector<std::pair<std::string, std::string>> fsx_file_areas = {
    {"FSX_NODE", "Weekly Nodelist (fsxNet)"},
    {"FSX_INFO", "Weekly Infopack (fsxNet)"},
    {"FSX_MYST", "Mystic BBS Software"},
    {"FSX_MUTL", "Mystic BBS Utils, Mods etc."},
    {"FSX_SOFT", "BBS Software (Current + Legacy)"},
    {"FSX_UTLS", "BBS Utils, Tools, Networking etc."},
    {"FSX_DOOR", "BBS Doors, Games etc."},
    {"FSX_ARTS", "ANSI Art - Groups, Individuals etc."},
    {"FSX_IMGE", "Image Files (Various)"},
    {"FSX_TEXT", "Text Files (Various)"},
};

}  // namespace tv::test
