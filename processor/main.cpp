// The file processor's program file.
#include "processor/processor_main.h"

int main(int argc, char** argv) { return tv::processor_main(argc, argv); }
