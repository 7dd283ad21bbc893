/*
 * Runs other programs for tests, either to completion with both outputs captured, or in the
 * background with standard output on a pipe. In both cases the child gets an empty standard input,
 * and its end is reported as the exit code or as 128 plus the signal number. A background command
 * is read line by line, then waited for once; its destructor kills and reaps it if that has not
 * happened.
 */
#include "support/run_command.h"

#include "support/temp_folder.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rastrel::test {

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args)
{
    // Output goes to files, not pipes, so the child cannot block on a full pipe while this process
    // sits in waitpid.
    TempFolder capture;
    const std::string out = (capture / "out").string(), err = (capture / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
    int status = 0;
    waitpid(pid, &status, 0);
    CommandResult result;
    // A child killed by SIGKILL (9) gives 137.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Out = ReadText(out);
    result.Err = ReadText(err);
    return result;
}

StartedCommand::StartedCommand(const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& errorFile)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned
        = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or reads would never see end of file after
    // the child exits.
    close(ends[1]);
    output_ = ends[0];
    if (spawned != 0) {
        // The destructor does not run when a constructor throws, so the read end is closed here.
        close(output_);
        throw std::runtime_error("cannot start " + program);
    }
}

StartedCommand::~StartedCommand()
{
    if (pid_ > 0) {
        // Killing first keeps Wait from blocking on a child that would run on.
        kill(pid_, SIGKILL);
        Wait();
    }
    if (output_ >= 0)
        close(output_);
}

std::string StartedCommand::ReadLine()
{
    std::string line;
    char c = 0;
    // Reads one byte at a time so that nothing after the newline is consumed; the rest stays in
    // the pipe for later calls or Wait. At end of file the line comes back without a newline,
    // possibly empty.
    while (line.find('\n') == std::string::npos && read(output_, &c, 1) == 1)
        line += c;
    return line;
}

void StartedCommand::Interrupt() { kill(pid_, SIGINT); }

int StartedCommand::Wait(std::string* rest)
{
    std::string left;
    char buffer[4096];
    // Drains the pipe before waitpid, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(output_, buffer, sizeof buffer)) > 0;)
        left.append(buffer, static_cast<std::size_t>(n));
    if (rest)
        *rest = left;
    int status = 0;
    waitpid(pid_, &status, 0);
    // Tells the destructor that there is no child left to kill.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace rastrel::test
