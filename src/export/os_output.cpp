#include "export/os_output.h"

#include "common/error.h"
#include "common/file_error.h"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rastrel::os {

#ifdef _WIN32

namespace {

    HANDLE Native(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

    // The system's error numbers in the texts of the file-error table; the error of a name in a
    // folder that does not exist is the path's, as it is for the POSIX calls.
    std::string TextOf(DWORD error, const std::filesystem::path& path)
    {
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return FileErrorText(ENOENT, path);
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
            return PathNotFoundText;
        case ERROR_TOO_MANY_OPEN_FILES:
            return TooManyFilesText;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return AccessDeniedText;
        default:
            return IoErrorText(static_cast<int>(error));
        }
    }

} // namespace

std::filesystem::path ResolveLinks(std::filesystem::path path) { return path; }

TargetState InspectTarget(const std::filesystem::path& target)
{
    TargetState state;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return state;
        throw Error(TextOf(error, target));
    }
    state.Exists = true;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE))
        != 0)
        throw Error(AccessDeniedText);
    return state;
}

// Shared with no one while it is written, so no other program reads a half-written file.
FileHandle CreateNew(
    const std::filesystem::path& name, const std::filesystem::path& target, bool& exists)
{
    const HANDLE file = ::CreateFileW(
        name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    exists = false;
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        if (exists)
            return NoFile;
        throw Error(TextOf(error, target));
    }
    return reinterpret_cast<FileHandle>(file);
}

std::size_t WriteSome(FileHandle file, const char* data, std::size_t size)
{
    const DWORD chunk = size > (DWORD { 1 } << 30) ? DWORD { 1 } << 30 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(Native(file), data, chunk, &written, nullptr))
        throw Error(IoErrorText(static_cast<int>(::GetLastError())));
    return written;
}

void Close(FileHandle file) noexcept
{
    if (file != NoFile)
        ::CloseHandle(Native(file));
}

// The new file keeps the permissions the folder gives a new file: Windows has no mode bits to
// carry over, and a read-only target was refused before.
void Finish(FileHandle file, const TargetState&)
{
    if (!::FlushFileBuffers(Native(file))) {
        const DWORD error = ::GetLastError();
        Close(file);
        throw Error(IoErrorText(static_cast<int>(error)));
    }
    if (!::CloseHandle(Native(file)))
        throw Error(IoErrorText(static_cast<int>(::GetLastError())));
}

// A target that another program holds open without sharing its deletion cannot be replaced: the
// move fails with a sharing violation and the target stays whole.
void Replace(const std::filesystem::path& temporary, const std::filesystem::path& target)
{
    if (!::MoveFileExW(
            temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw Error(TextOf(::GetLastError(), target));
}

void Remove(const std::filesystem::path& file) noexcept { ::DeleteFileW(file.c_str()); }

#else

std::filesystem::path ResolveLinks(std::filesystem::path path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::error_code error;
        const auto next = std::filesystem::read_symlink(path, error);
        if (error)
            throw Error(FileErrorText(error.value(), path));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw Error(FileErrorText(ELOOP, path));
}

// We may run as root, for whom access() grants everything: a file without any write permission
// bit is read-only all the same, and renaming over it must not get around that.
TargetState InspectTarget(const std::filesystem::path& target)
{
    TargetState state;
    struct stat info { };
    if (::stat(target.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return state;
        throw Error(FileErrorText(errno, target));
    }
    state.Exists = true;
    state.Mode = info.st_mode;
    state.Owner = info.st_uid;
    state.Group = info.st_gid;
    const bool readOnly = (info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0;
    if (!S_ISREG(info.st_mode) || readOnly)
        throw Error(AccessDeniedText);
    return state;
}

// Opened with mode 0666 so that a new file gets the permissions the umask gives any new file.
FileHandle CreateNew(
    const std::filesystem::path& name, const std::filesystem::path& target, bool& exists)
{
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    exists = descriptor < 0 && errno == EEXIST;
    if (descriptor < 0 && !exists)
        throw Error(FileErrorText(errno, target));
    return descriptor < 0 ? NoFile : descriptor;
}

std::size_t WriteSome(FileHandle file, const char* data, std::size_t size)
{
    for (;;) {
        const ssize_t written = ::write(static_cast<int>(file), data, size);
        if (written >= 0) {
#if defined(SYNC_FILE_RANGE_WRITE)
            // The disk starts on what has been written while the rest is still being made, so
            // that the sync which completes the file has less left to wait for. Only a start: an
            // error here is the sync's to report.
            static_cast<void>(
                ::sync_file_range(static_cast<int>(file), 0, 0, SYNC_FILE_RANGE_WRITE));
#endif
            return static_cast<std::size_t>(written);
        }
        if (errno != EINTR)
            throw Error(IoErrorText(errno));
    }
}

void Close(FileHandle file) noexcept
{
    if (file != NoFile)
        ::close(static_cast<int>(file));
}

void Finish(FileHandle file, const TargetState& target)
{
    const int descriptor = static_cast<int>(file);
    auto fail = [&](int error) {
        ::close(descriptor);
        throw Error(IoErrorText(error));
    };
    if (target.Exists) {
        if (target.Owner != ::geteuid() || target.Group != ::getegid()) {
            if (::fchown(descriptor, target.Owner, target.Group) != 0) {
                // Only a privileged process can give a file away; the new file stays ours.
            }
        }
        if (::fchmod(descriptor, target.Mode & 07777) != 0)
            fail(errno);
    }
    if (::fsync(descriptor) != 0)
        fail(errno);
    if (::close(descriptor) != 0)
        throw Error(IoErrorText(errno));
}

// The rename itself is made durable by syncing the folder; a folder that cannot be synced does
// not undo a complete file.
void Replace(const std::filesystem::path& temporary, const std::filesystem::path& target)
{
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw Error(FileErrorText(errno, target));
    const auto folder
        = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

void Remove(const std::filesystem::path& file) noexcept { ::unlink(file.c_str()); }

#endif

} // namespace rastrel::os
