/*
 * Turns errno values into user texts and reads whole files. ReadWholeFile passes a failed open to
 * FileErrorText and a failed read to IoErrorText, and throws the resulting text as Error.
 */
#include "common/file_error.h"
#include "common/os_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace rastrel {

std::string IoErrorText(int err) { return "I/O エラー (" + std::to_string(err) + ")"; }

std::string FileErrorText(int err, const std::filesystem::path& path)
{
    switch (err) {
    case ENOENT: {
        std::error_code ec;
        const auto folder = path.parent_path();
        // A bare name has an empty folder and counts as a missing file; without a folder scans,
        // scans/a.bmp gives PathNotFoundText. Passing ec keeps a failed check from throwing.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
            return PathNotFoundText;
        return FileNotFoundText;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
        return PathNotFoundText;
    case EMFILE:
    case ENFILE:
        return TooManyFilesText;
    case EACCES:
    case EPERM:
    case EROFS:
        return AccessDeniedText;
    default:
        return IoErrorText(err);
    }
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path)
{
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(OpenForReading(path));
    if (!file)
        throw Error(FileErrorText(errno, path));
    // fopen can succeed on a directory and fail only at the first read, so directories are turned
    // away here.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw Error(AccessDeniedText);

    // Sized from the file's length first, so a large picture is read in one piece without
    // the vector growing step by step; a file that grows meanwhile is still read whole.
    std::vector<std::uint8_t> bytes;
    std::error_code sizeError;
    const auto expected = std::filesystem::file_size(path, sizeError);
    if (!sizeError)
        bytes.resize(static_cast<std::size_t>(expected));
    std::size_t filled = 0;
    for (;;) {
        // Growing a full buffer keeps fread from being asked for 0 bytes, whose result 0 would
        // look like the end. A 100-byte file fills 100, grows to 65636, reads 0 and is cut back to
        // 100.
        if (filled == bytes.size())
            bytes.resize(filled + (std::size_t { 1 } << 16));
        const std::size_t n
            = std::fread(bytes.data() + filled, 1, bytes.size() - filled, file.get());
        filled += n;
        if (n == 0) {
            if (std::ferror(file.get()))
                throw Error(IoErrorText(errno ? errno : EIO));
            break;
        }
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace rastrel
