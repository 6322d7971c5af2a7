// A child program for the tests: appends its arguments and what its
// standard input is to $ARGREC_LOG, says $ARGREC_SAY on standard output
// and $ARGREC_SAY_ERR on standard error, and exits with $ARGREC_EXIT.
// With $ARGREC_HOLD it first leaves a process behind that keeps its
// standard output open, writes its id to the file $ARGREC_HOLD names and
// waits (at most 20 seconds) to be killed.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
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
  if (const char* hold = std::getenv("ARGREC_HOLD")) {
    std::fflush(nullptr);
    int ready[2];
    if (pipe(ready) != 0) return 99;
    if (fork() == 0) {
      alarm(20);
      if (std::FILE* f = std::fopen(hold, "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(getpid()));
        std::fclose(f);
      }
      close(ready[1]);
      for (;;) pause();
    }
    // Its id is written before this process goes on.
    close(ready[1]);
    char byte;
    while (read(ready[0], &byte, 1) > 0) {
    }
    close(ready[0]);
  }
  if (const char* say = std::getenv("ARGREC_SAY")) std::fputs(say, stdout);
  if (const char* say = std::getenv("ARGREC_SAY_ERR")) std::fputs(say, stderr);
  const char* code = std::getenv("ARGREC_EXIT");
  return code ? std::atoi(code) : 0;
}
