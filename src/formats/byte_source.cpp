#include "formats/byte_source.h"

#include "common/error.h"
#include "common/file_error.h"
#include "common/os_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace rastrel {

std::size_t ByteSource::Window() const { return DefaultWindow; }

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out)
{
    if (offset >= bytes_.size())
        return 0;
    const std::size_t count = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, count);
    return count;
}

FileSource::FileSource(const std::filesystem::path& path)
    : file_(OpenForReading(path))
{
    if (!file_)
        throw Error(FileErrorText(errno, path));
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw Error(AccessDeniedText);
    // The reads are large and go straight into the reader's window; stdio's own buffer would only
    // add a copy.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        throw Error(IoErrorText(ec.value()));
    size_ = size;
}

std::size_t FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out)
{
    if (offset >= size_)
        return 0;
    if (offset != position_) {
        if (!SeekFile(file_.get(), offset))
            throw Error(IoErrorText(errno ? errno : EIO));
        position_ = offset;
    }
    const std::size_t wanted = std::min<std::uint64_t>(out.size(), size_ - offset);
    std::size_t filled = 0;
    while (filled < wanted) {
        const std::size_t n = std::fread(out.data() + filled, 1, wanted - filled, file_.get());
        if (n == 0) {
            if (std::ferror(file_.get()))
                throw Error(IoErrorText(errno ? errno : EIO));
            break; // the file became shorter since it was opened
        }
        filled += n;
    }
    position_ += filled;
    return filled;
}

ByteReader::ByteReader(ByteSource& source, std::uint64_t position)
    : source_(source)
    , memory_(source.InMemory())
    , size_(source.Size())
    , position_(std::min(position, size_))
    , preferredWindow_(std::max<std::size_t>(source.Window(), 1))
{
}

std::span<const std::uint8_t> ByteReader::TakeAll(std::size_t count)
{
    const std::span<const std::uint8_t> bytes = Take(count);
    if (bytes.size() < count)
        throw Error("the file ends before its data (" + std::to_string(Position()) + " bytes)");
    return bytes;
}

void ByteReader::Seek(std::uint64_t position) { position_ = std::min(position, size_); }

std::span<const std::uint8_t> ByteReader::Peek(std::size_t count)
{
    const std::size_t available = std::min<std::uint64_t>(count, Remaining());
    if (!memory_.empty() || size_ == 0)
        return memory_.subspan(static_cast<std::size_t>(position_), available);
    if (position_ < windowStart_ || position_ + available > windowStart_ + windowSize_) {
        // Refill from the position: the bytes of the old window after it are read again, which
        // costs little next to a window of megabytes.
        const std::size_t want = std::max(preferredWindow_, available);
        if (bufferSize_ < want) {
            // The old window goes before the larger one is taken.
            buffer_.reset();
            bufferSize_ = 0;
            buffer_.reset(new std::uint8_t[want]);
            bufferSize_ = want;
        }
        const std::size_t fill = std::min<std::uint64_t>(bufferSize_, Remaining());
        windowStart_ = position_;
        windowSize_ = source_.ReadAt(position_, { buffer_.get(), fill });
        window_ = buffer_.get();
        if (windowSize_ < available) {
            // The file shrank under us: what it no longer holds is not there.
            size_ = position_ + windowSize_;
            return { window_, windowSize_ };
        }
    }
    return { window_ + (position_ - windowStart_), available };
}

} // namespace rastrel
