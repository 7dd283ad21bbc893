/*
 * The parent makes a pipe and forks; the child lowers its own limit, runs the work and sends the
 * resulting text back. A returned string and the text of a standard exception travel the same way,
 * so the caller can't tell them apart. On Windows the work runs in the calling process instead.
 */
#include "support/address_space_limit.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace rastrel::test {
namespace {

#if defined(_WIN32)
    // Windows has neither fork nor an address-space limit of one process that wine enforces: the
    // work runs here, unlimited, and the tests that need the limit to mean anything skip.
    constexpr bool Limited = false;
#elif defined(__SANITIZE_ADDRESS__)
    constexpr bool Limited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Clang answers through __has_feature, GCC through the macro above. The test is nested because
    // a compiler without __has_feature could not parse the call.
    constexpr bool Limited = false;
#else
    constexpr bool Limited = true;
#endif
#else
    constexpr bool Limited = true;
#endif

#ifndef _WIN32
    // The address space the process has now, from the first field of /proc/self/statm (pages).
    std::size_t AddressSpaceNow()
    {
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (statm) {
            if (std::fscanf(statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    }

#endif

    std::string Outcome(const std::function<std::string()>& work)
    {
        // std::bad_alloc derives from std::exception, so its handler has to come first.
        try {
            return work();
        } catch (const std::bad_alloc&) {
            return "out of memory";
        } catch (const std::exception& error) {
            return error.what();
        }
    }

#ifndef _WIN32
    void WriteAll(int fd, const std::string& text)
    {
        std::size_t done = 0;
        while (done < text.size()) {
            // A pipe may take only part of the text; the next write goes on from `done`.
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
#endif

} // namespace

bool AddressSpaceIsLimited() { return Limited; }

#ifdef _WIN32
std::string RunWithAddressSpaceLimit(std::size_t, const std::function<std::string()>& work)
{
    return Outcome(work);
}
#else
std::string RunWithAddressSpaceLimit(
    std::size_t extraBytes, const std::function<std::string()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe to the child";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return "no child process";
    }
    if (child == 0) {
        ::close(channel[0]);
        if (Limited) {
            // RLIMIT_AS counts the whole address space, including what the fork inherited: 200 MB
            // in use and 64 MB extra give a limit of 264 MB.
            const rlim_t limit = AddressSpaceNow() + extraBytes;
            const rlimit lowered { limit, limit };
            ::setrlimit(RLIMIT_AS, &lowered);
        }
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        WriteAll(channel[1], Outcome(work));
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[256];
    // The read ends only once every write end is closed, the parent's own included. Draining the
    // pipe before waitpid keeps a child with a long text from blocking on a full pipe.
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return text;
}
#endif

} // namespace rastrel::test
