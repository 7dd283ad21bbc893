/*
 * Lets tests put files and the process itself into states that each system reaches by its own
 * calls, so the code is split in two halves and one is compiled. The guards share a pattern: the
 * constructor saves what was in force and changes it, and the destructor puts the saved state
 * back. Guards of one class that overlap must therefore end in the reverse order of their making.
 */
#include "support/os_files.h"

#include "common/utf8_path.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rastrel::test {

#ifdef _WIN32

// The bit is added to the attributes the file already has, so a hidden file stays hidden.
void MakeReadOnly(const std::filesystem::path& path)
{
    ::SetFileAttributesW(
        path.c_str(), ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY);
}

void MakeWritable(const std::filesystem::path& path)
{
    ::SetFileAttributesW(
        path.c_str(), ::GetFileAttributesW(path.c_str()) & ~DWORD { FILE_ATTRIBUTE_READONLY });
}

// Sharing only reads makes Windows refuse a later open for writing or deleting until the handle is
// closed.
HeldOpen::HeldOpen(const std::filesystem::path& path)
    : handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr))
{
    // Throwing here means the destructor does not run, so it never closes an invalid handle.
    if (handle_ == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + Utf8Text(path));
}

HeldOpen::~HeldOpen() { ::CloseHandle(handle_); }

ErrorOutputToNullDevice::ErrorOutputToNullDevice()
    : saved_(::GetStdHandle(STD_ERROR_HANDLE))
{
    ::SetStdHandle(STD_ERROR_HANDLE,
        ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, 0, nullptr));
    // Win32 calls use the standard handle and the C runtime uses descriptor 2, so both are
    // redirected. The copy comes before _dup2, which closes what 2 stood for.
    savedDescriptor_ = _dup(2);
    const int null = _open("NUL", _O_WRONLY);
    _dup2(null, 2);
    _close(null);
}

ErrorOutputToNullDevice::~ErrorOutputToNullDevice()
{
    ::CloseHandle(::GetStdHandle(STD_ERROR_HANDLE));
    ::SetStdHandle(STD_ERROR_HANDLE, saved_);
    _dup2(savedDescriptor_, 2);
    _close(savedDescriptor_);
}

HeldToOneCore::HeldToOneCore()
    : saved_(sizeof(DWORD_PTR))
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // A number and its negation share only the lowest set bit: 1100 in binary gives 0100.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0
        || ::SetProcessAffinityMask(::GetCurrentProcess(), process & (~process + 1)) == 0)
        throw std::runtime_error("cannot hold the process to one core");
    std::memcpy(saved_.data(), &process, sizeof process);
}

HeldToOneCore::~HeldToOneCore()
{
    DWORD_PTR process = 0;
    std::memcpy(&process, saved_.data(), sizeof process);
    ::SetProcessAffinityMask(::GetCurrentProcess(), process);
}

bool ErrorOutputToNullDevice::NullDeviceLooksLikeATerminal()
{
    const int null = _open("NUL", _O_WRONLY);
    const bool terminal = _isatty(null) != 0;
    _close(null);
    return terminal;
}

#else

void MakeReadOnly(const std::filesystem::path& path) { ::chmod(path.c_str(), 0444); }

void MakeWritable(const std::filesystem::path& path) { ::chmod(path.c_str(), 0644); }

HeldOpen::HeldOpen(const std::filesystem::path&) { }

HeldOpen::~HeldOpen() = default;

ErrorOutputToNullDevice::ErrorOutputToNullDevice()
    : savedDescriptor_(::dup(2))
{
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
}

ErrorOutputToNullDevice::~ErrorOutputToNullDevice()
{
    ::dup2(savedDescriptor_, 2);
    ::close(savedDescriptor_);
}

bool ErrorOutputToNullDevice::NullDeviceLooksLikeATerminal() { return false; }

HeldToOneCore::HeldToOneCore()
    : saved_(sizeof(cpu_set_t))
{
    cpu_set_t before;
    CPU_ZERO(&before);
    // An empty set is refused here, which also guarantees that the search below ends.
    if (::sched_getaffinity(0, sizeof before, &before) != 0 || CPU_COUNT(&before) == 0)
        throw std::runtime_error("cannot read the cores the process may run on");
    // With cores 2 and 3 allowed, the search stops at 2.
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0)
        throw std::runtime_error("cannot hold the process to one core");
    std::memcpy(saved_.data(), &before, sizeof before);
}

HeldToOneCore::~HeldToOneCore()
{
    cpu_set_t before;
    std::memcpy(&before, saved_.data(), sizeof before);
    ::sched_setaffinity(0, sizeof before, &before);
}

#endif

std::optional<std::filesystem::path> FullVolumeFolder()
{
    const char* folder = std::getenv("RASTREL_TEST_FULL_VOLUME");
    // An empty variable counts as unset.
    if (folder == nullptr || *folder == '\0')
        return std::nullopt;
    return Utf8Path(folder);
}

} // namespace rastrel::test
