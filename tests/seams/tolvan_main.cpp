// The file processor as the program tests run it: built with its test
// seams, whose settings it takes from the environment (lib/seam_setting.h).
#include <cstdlib>

#include "lib/seam_setting.h"
#include "processor/processor_main.h"

int main(int argc, char** argv) {
  tv::seam_settings_use([](const char* name) -> const char* { return std::getenv(name); });
  return tv::processor_main(argc, argv);
}
