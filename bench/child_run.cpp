/*
 * Runs a command in a forked child bound to a set of cores and returns its output, wall time and
 * peak memory; a second function formats the system load. RunPinned drains the pipe to its end and
 * only then reaps the child, so a command that prints a lot cannot block on a full pipe.
 */
#include "child_run.h"

#include "bench_clock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rastrel::bench {

ChildRun RunPinned(const std::vector<std::string>& args, const std::vector<int>& cpus)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr); // or the child would write the parent's pending output again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cpus)
            CPU_SET(cpu, &set);
        // The child narrows itself before execv, which keeps the affinity, so the command starts
        // on these cores; 126 tells a refused core set from the 127 of a failed execv.
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            _exit(126);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    ChildRun run;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        run.Output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    run.Seconds = SecondsSince(start);
    run.PeakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    // A child ended by signal 9 gives 128 + 9 = 137, so a nonzero Status covers both a failing
    // exit and a signal.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string LoadAverage()
{
    double load[3] {};
    if (getloadavg(load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

} // namespace rastrel::bench
