// The rastrel command: options, one conversion and one save per input, messages and exit status.
#pragma once

namespace rastrel::cli {

int RunCommandLine(int argc, char** argv);

} // namespace rastrel::cli
