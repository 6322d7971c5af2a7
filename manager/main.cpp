// The system manager's program file.
#include "manager/manager_main.h"

int main(int argc, char** argv) { tv::sm_main(argc, argv); }
