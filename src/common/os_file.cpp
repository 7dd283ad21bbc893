/*
 * Opens and positions files through each system's own wide-name and 64-bit calls.
 */
#include "common/os_file.h"

#include <cerrno>
#include <limits>

namespace rastrel {

bool SeekFile(std::FILE* file, std::uint64_t offset)
{
    // The seek calls take signed offsets: a larger value would turn negative in the cast, so it
    // fails with errno set like any other failure.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        errno = EINVAL;
        return false;
    }
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::FILE* OpenForReading(const std::filesystem::path& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

} // namespace rastrel
