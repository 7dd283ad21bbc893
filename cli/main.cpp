// rastrel: converts picture files of line drawings into coordinate text, DXF or JWC files from
// the command line, one conversion and one save per input.
#include "run.h"

int main(int argc, char** argv) { return rastrel::cli::RunCommandLine(argc, argv); }
