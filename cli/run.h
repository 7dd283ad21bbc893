// The rastrel command: options, one conversion and one save per input, messages and exit status.
#pragma once

#include <string>
#include <vector>

namespace rastrel::cli {

// `arguments` are UTF-8, the program's name first.
int RunCommandLine(const std::vector<std::string>& arguments);

} // namespace rastrel::cli
