// Runs a program with arguments and collects its exit status, standard output and error output.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rastrel::test {

struct CommandResult {
    int Status = -1; // exit status, or 128 + signal number
    std::string Out;
    std::string Err;
};

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args);

// A program started in the background, for tests that act while it runs (Ctrl-C): its standard
// output comes through a pipe, its error output goes to a file. The destructor stops and reaps a
// program that is still running.
class StartedCommand {
public:
    StartedCommand(const std::string& program, const std::vector<std::string>& args,
        const std::filesystem::path& errorFile);
    ~StartedCommand();
    StartedCommand(const StartedCommand&) = delete;
    StartedCommand& operator=(const StartedCommand&) = delete;

    // The output up to and including its next line end, or what is left when it ends first.
    std::string ReadLine();
    // Sends SIGINT, as Ctrl-C does.
    void Interrupt();
    // Waits for the end: the exit status, or 128 + the signal number. `rest` receives the output
    // not read yet.
    int Wait(std::string* rest = nullptr);

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

} // namespace rastrel::test
