// The file processor's entry.
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/environment.h"
#include "lib/paths.h"

int main(int argc, char** argv) {
  tv::PathParts self = tv::path_split(argc > 0 ? argv[0] : "TOLVAN");
  int type = tv::os_detect();
  std::printf("%s %s%s - FidoNet file echo processor for PCBoard\n", self.name.c_str(), "2.06", " ");
  if (strcasecmp(self.name.c_str(), "TOLVAN2") != 0 && type != tv::os_dos) std::printf("%s detected\n", tv::os_name(type));
  for (int i = 1; i < argc; ++i) {
    char c = std::strlen(argv[i]) > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(argv[i][1]))) : 0;
    if (c == '?' || c == 'H') {
      std::fputs("\nSyntax:\n"
                 "TOLVAN -cCfgFile [-A] [-E] [-D] [-Pdatfile] [-![@file]] [-?]\n\n"
                 "    -cCfgFile       Config file to use [default: tolvan.cfg]\n"
                 "    -A              Create Accounting Reports\n"
                 "    -E              Clear all byte fields\n"
                 "    -D              Debug Mode [Activates Debug Logging]\n"
                 "    -P              Location of PCBOARD.DAT to use\n"
                 "    -!              Start Interactive hatch Mode\n"
                 "    -!@file         Start Hatch Mode - use info from file\n"
                 "    -?              Display Help\n",
                 stdout);
      return 99;
    }
  }
  return 0;
}
