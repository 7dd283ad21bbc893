#include "export/file_output.h"

#include "common/error.h"
#include "common/file_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rastrel {

std::string FileNamePart(const std::filesystem::path& path) { return path.filename().string(); }

std::filesystem::path WithExtension(
    const std::filesystem::path& fileName, std::string_view extension)
{
    std::string name = FileNamePart(fileName);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    name += extension;
    return std::filesystem::path(fileName).replace_filename(name);
}

namespace {

    // Follows a chain of symbolic links to the file at its end, which need not exist yet. Anything
    // that cannot be looked at is left for the checks that follow to report.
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

    struct TargetState {
        bool Exists = false;
        struct stat Info { };
    };

    // We may run as root, for whom access() grants everything: a file without any write permission
    // bit is read-only all the same, and renaming over it must not get around that.
    TargetState InspectTarget(const std::filesystem::path& target)
    {
        TargetState state;
        if (::stat(target.c_str(), &state.Info) != 0) {
            if (errno == ENOENT)
                return state;
            throw Error(FileErrorText(errno, target));
        }
        state.Exists = true;
        const bool readOnly
            = (state.Info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0;
        if (!S_ISREG(state.Info.st_mode) || readOnly)
            throw Error(AccessDeniedText);
        return state;
    }

    std::string UniqueSuffix()
    {
        static std::atomic<std::uint64_t> counter { 0 };
        std::uint64_t x = static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count())
            ^ (static_cast<std::uint64_t>(::getpid()) << 32)
            ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
        x ^= x >> 31;
        constexpr char Alphabet[]
            = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        std::string suffix;
        for (int i = 0; i < 8; ++i, x /= 62)
            suffix += Alphabet[x % 62];
        return suffix;
    }

    // Opened with mode 0666 so that a new file gets the permissions the umask gives any new file.
    int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary)
    {
        std::string name = target.filename().string();
        if (name.size() > 200)
            name = "rastrel";
        for (int attempt = 0;; ++attempt) {
            temporary
                = std::filesystem::path(target).replace_filename("." + name + "." + UniqueSuffix());
            const int descriptor
                = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor >= 0)
                return descriptor;
            if (errno != EEXIST || attempt == 100) {
                const int error = errno;
                temporary.clear();
                throw Error(FileErrorText(error, target));
            }
        }
    }

    // Makes the rename itself durable; a folder that cannot be synced does not undo a complete
    // file.
    void SyncFolder(const std::filesystem::path& file)
    {
        const auto folder
            = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fsync(descriptor);
            ::close(descriptor);
        }
    }

} // namespace

SafeFile::SafeFile(const std::filesystem::path& target, std::size_t bufferSize)
    : target_(ResolveLinks(target))
    , buffer_(new char[std::max<std::size_t>(bufferSize, 1)])
    , bufferSize_(std::max<std::size_t>(bufferSize, 1))
{
    InspectTarget(target_);
    descriptor_ = CreateTemporary(target_, temporary_);
}

SafeFile::~SafeFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

void SafeFile::Fail(std::string text)
{
    failure_ = std::move(text);
    throw Error(failure_);
}

void SafeFile::Write(std::string_view bytes)
{
    if (!failure_.empty())
        throw Error(failure_);
    while (!bytes.empty()) {
        const std::size_t count = std::min(bufferSize_ - buffered_, bytes.size());
        std::memcpy(buffer_.get() + buffered_, bytes.data(), count);
        buffered_ += count;
        bytes.remove_prefix(count);
        if (buffered_ == bufferSize_)
            Flush();
    }
}

// A write that reports an error gives "I/O エラー (n)" (a full disk included); one that writes
// nothing without an error is the short block write of the disk-full text.
void SafeFile::Flush()
{
    if (!failure_.empty())
        throw Error(failure_);
    const char* data = buffer_.get();
    std::size_t left = buffered_;
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(IoErrorText(errno));
        }
        if (written == 0)
            Fail(DiskFullText);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    buffered_ = 0;
}

void SafeFile::Commit()
{
    if (committed_)
        return;
    if (!failure_.empty())
        throw Error(failure_);
    Flush();

    // Checked again: the target may have been made read-only or replaced while we wrote.
    TargetState state;
    try {
        state = InspectTarget(target_);
    } catch (const Error& error) {
        Fail(error.what());
    }
    if (state.Exists) {
        if (state.Info.st_uid != ::geteuid() || state.Info.st_gid != ::getegid()) {
            if (::fchown(descriptor_, state.Info.st_uid, state.Info.st_gid) != 0) {
                // Only a privileged process can give a file away; the new file stays ours.
            }
        }
        if (::fchmod(descriptor_, state.Info.st_mode & 07777) != 0)
            Fail(IoErrorText(errno));
    }
    if (::fsync(descriptor_) != 0)
        Fail(IoErrorText(errno));
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        Fail(IoErrorText(errno));
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        Fail(FileErrorText(errno, target_));
    committed_ = true;
    SyncFolder(target_);
}

} // namespace rastrel
