// Runs a program with arguments and collects its exit status, standard output and error output.
#pragma once

#include <string>
#include <vector>

namespace rastrel::test {

struct CommandResult {
    int Status = -1; // exit status, or 128 + signal number
    std::string Out;
    std::string Err;
};

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args);

} // namespace rastrel::test
