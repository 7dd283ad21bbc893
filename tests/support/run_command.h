// Runs a program with arguments and collects its exit status, standard output and error output.
// Arguments are UTF-8; on Windows they reach the program through its wide command line, quoted by
// the rules the program's runtime splits it by.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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
    // Sends SIGINT, as Ctrl-C does; on Windows the console's Ctrl-C, which needs a console that
    // the program shares with this one.
    void Interrupt();
    // Whether Interrupt can reach a program: always on POSIX; on Windows when this program has a
    // console or can make one (wine gives one only to a program started on a terminal).
    static bool CanInterrupt();
    static constexpr const char* NoConsole
        = "no console to carry Ctrl-C: wine makes one only for a program on a terminal, and "
          "scripts/windows.sh runs these tests once more on one";
    // Waits for the end: the exit status, or 128 + the signal number. `rest` receives the output
    // not read yet.
    int Wait(std::string* rest = nullptr);

private:
    // The process id, or the process handle on Windows.
    std::intptr_t process_ = -1;
    std::uint32_t processId_ = 0;
    // The read end of the output pipe: a descriptor, or a handle on Windows.
    std::intptr_t output_ = -1;
};

} // namespace rastrel::test
