// The system manager as the program tests run it: built with its test
// seams, whose settings it takes from the environment (lib/seam_setting.h).
#include <cstdlib>

#include "lib/seam_setting.h"
#include "manager/manager_main.h"

int main(int argc, char** argv) {
  tv::seam_settings_use([](const char* name) -> const char* { return std::getenv(name); });
  tv::sm_main(argc, argv);
}
