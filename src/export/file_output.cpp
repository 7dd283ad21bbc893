/*
 * Gets a writer's bytes to disk by way of a temporary file in the target's folder. SafeFile's
 * constructor checks the target and creates the temporary, Write gathers bytes in one buffer,
 * Flush empties it, and Commit swaps the result in. The first failed write or commit is kept as
 * text and blocks later ones, and the destructor removes a temporary that was not committed.
 */
#include "export/file_output.h"

#include "common/error.h"
#include "common/file_error.h"
#include "common/utf8_path.h"
#include "export/os_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

namespace rastrel {

std::string FileNamePart(const std::filesystem::path& path) { return Utf8Text(path.filename()); }

std::filesystem::path WithExtension(
    const std::filesystem::path& fileName, std::string_view extension)
{
    std::string name = FileNamePart(fileName);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    name += extension;
    return std::filesystem::path(fileName).replace_filename(Utf8Path(name));
}

namespace {

    // Unique enough that two processes saving beside each other do not meet: the clock, a seed
    // drawn once for the process and a counter, mixed.
    std::string UniqueSuffix()
    {
        static const std::uint64_t seed = std::random_device {}();
        static std::atomic<std::uint64_t> counter { 0 };
        // The counter keeps calls within one clock tick apart.
        std::uint64_t x = static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count())
            ^ (seed << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
        // Each mixing step is reversible, so distinct inputs stay distinct until the cut to eight
        // characters below.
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

    os::FileHandle CreateTemporary(
        const std::filesystem::path& target, std::filesystem::path& temporary)
    {
        std::string name = FileNamePart(target);
        // The temporary's name is ten bytes longer than this one, and file systems commonly stop
        // at 255 bytes; 200 still gives only 210.
        if (name.size() > 200)
            name = "rastrel";
        for (int attempt = 0;; ++attempt) {
            temporary = std::filesystem::path(target).replace_filename(
                Utf8Path("." + name + "." + UniqueSuffix()));
            bool exists = false;
            try {
                const os::FileHandle file = os::CreateNew(temporary, target, exists);
                if (file != os::NoFile)
                    return file;
            } catch (...) {
                temporary.clear();
                throw;
            }
            if (attempt == 100) {
                temporary.clear();
                throw Error(AccessDeniedText);
            }
        }
    }

} // namespace

// A size of 0 becomes 1: with no room in the buffer, Write would copy nothing and loop for ever.
// Links are resolved first, so the temporary lies beside the real file and the rename stays within
// one folder.
SafeFile::SafeFile(const std::filesystem::path& target, std::size_t bufferSize)
    : target_(os::ResolveLinks(target))
    , buffer_(new char[std::max<std::size_t>(bufferSize, 1)])
    , bufferSize_(std::max<std::size_t>(bufferSize, 1))
{
    os::InspectTarget(target_);
    file_ = CreateTemporary(target_, temporary_);
}

SafeFile::~SafeFile()
{
    // Closed before the removal, since Windows can refuse to delete an open file.
    os::Close(file_);
    if (!committed_ && !temporary_.empty())
        os::Remove(temporary_);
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
    // With a 4-byte buffer holding 3, a write of 6 copies 1 and flushes, copies 4 and flushes, and
    // leaves 1 buffered. A full buffer is flushed at once, so each pass has room for at least one
    // byte.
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
        std::size_t written = 0;
        try {
            written = os::WriteSome(file_, data, left);
        } catch (const Error& error) {
            Fail(error.what());
        }
        if (written == 0)
            Fail(DiskFullText);
        data += written;
        left -= written;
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
    try {
        // Checked again: the target may have been made read-only or replaced while we wrote.
        const os::TargetState state = os::InspectTarget(target_);
        // The member is emptied first, so if Finish throws, the destructor does not close this
        // handle a second time.
        const os::FileHandle file = std::exchange(file_, os::NoFile);
        os::Finish(file, state);
        os::Replace(temporary_, target_);
    } catch (const Error& error) {
        Fail(error.what());
    }
    // Set only after the rename: a failure at an earlier step leaves the temporary for the
    // destructor to remove.
    committed_ = true;
}

} // namespace rastrel
