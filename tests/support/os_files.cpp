#include "support/os_files.h"

#include "common/utf8_path.h"

#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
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

#else

void MakeReadOnly(const std::filesystem::path& path) { ::chmod(path.c_str(), 0444); }

void MakeWritable(const std::filesystem::path& path) { ::chmod(path.c_str(), 0644); }

HeldOpen::HeldOpen(const std::filesystem::path&) { }

HeldOpen::~HeldOpen() = default;

#endif

std::optional<std::filesystem::path> FullVolumeFolder()
{
    const char* folder = std::getenv("RASTREL_TEST_FULL_VOLUME");
    if (folder == nullptr || *folder == '\0')
        return std::nullopt;
    return Utf8Path(folder);
}

} // namespace rastrel::test
