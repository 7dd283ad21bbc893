// The command under test, run as a user runs it: RASTREL_CLI is the path of the built program.
#pragma once

#include "support/run_command.h"

#include <string>
#include <vector>

namespace rastrel::test {

inline CommandResult Rastrel(const std::vector<std::string>& args)
{
    return RunCommand(RASTREL_CLI, args);
}

} // namespace rastrel::test
