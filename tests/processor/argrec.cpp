// A child program for the tests: appends its arguments and what its
// standard input is to $ARGREC_LOG, says $ARGREC_SAY on standard output
// and $ARGREC_SAY_ERR on standard error, and exits with $ARGREC_EXIT.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (const char* log = std::getenv("ARGREC_LOG")) {
    std::string record = "run " + std::to_string(argc - 1) + "\n";
    struct stat in, null;
    bool null_input = fstat(STDIN_FILENO, &in) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(in.st_mode) &&
                      in.st_rdev == null.st_rdev;
    record += null_input ? "stdin null\n" : "stdin other\n";
    // Each argument as its length and its bytes, so any byte survives.
    for (int i = 1; i < argc; ++i) record += std::to_string(std::strlen(argv[i])) + ":" + argv[i] + "\n";
    if (std::FILE* f = std::fopen(log, "ab")) {
      std::fwrite(record.data(), 1, record.size(), f);
      std::fclose(f);
    }
  }
  if (const char* say = std::getenv("ARGREC_SAY")) std::fputs(say, stdout);
  if (const char* say = std::getenv("ARGREC_SAY_ERR")) std::fputs(say, stderr);
  const char* code = std::getenv("ARGREC_EXIT");
  return code ? std::atoi(code) : 0;
}
