// Lowers the largest file size this process may write, so that the kernel itself refuses a write
// part way; SIGXFSZ is ignored meanwhile so that the refusal arrives as EFBIG. Windows has no such
// limit: there Available is false and the object does nothing, and the tests meet a failed write
// on a full volume instead (support/os_files.h).
#pragma once

#ifdef _WIN32

namespace rastrel::test {

using rlim_t = unsigned long long;

class FileSizeLimit {
public:
    static constexpr bool Available = false;
    static constexpr const char* Missing
        = "Windows has no per-process file size limit; the full-volume tests stand for it";
    explicit FileSizeLimit(rlim_t) { }
};

} // namespace rastrel::test

#else

#include <csignal>
#include <sys/resource.h>

namespace rastrel::test {

class FileSizeLimit {
public:
    static constexpr bool Available = true;
    static constexpr const char* Missing = "";

    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace rastrel::test

#endif
