// rastrel: converts picture files of line drawings into coordinate text, DXF or JWC files from
// the command line, one conversion and one save per input.
#include "run.h"
#include "terminal_host.h"

int main(int argc, char** argv)
{
    rastrel::cli::PrepareConsole();
    return rastrel::cli::RunCommandLine(rastrel::cli::CommandLineArguments(argc, argv));
}
