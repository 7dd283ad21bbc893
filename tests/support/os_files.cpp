#include "support/os_files.h"

#include "common/utf8_path.h"

#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rastrel::test {

#ifdef _WIN32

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

HeldOpen::HeldOpen(const std::filesystem::path& path)
    : handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr))
{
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

#endif

std::optional<std::filesystem::path> FullVolumeFolder()
{
    const char* folder = std::getenv("RASTREL_TEST_FULL_VOLUME");
    if (folder == nullptr || *folder == '\0')
        return std::nullopt;
    return Utf8Path(folder);
}

} // namespace rastrel::test
