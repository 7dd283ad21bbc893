// The bytes of a picture file as the readers see them: a source that knows its length and reads
// any range (a file on disk, or bytes already in memory), and a reader that walks a source in
// windows of a few megabytes, so that no reader ever holds a whole large file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace rastrel {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The length, fixed when the source was opened.
    virtual std::uint64_t Size() const = 0;
    // Copies bytes from `offset` into `out`; returns how many, fewer than asked only at the end.
    // Throws Error with the user's file-error texts when the system cannot read.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    // All the bytes when they are in memory already, so they need no copy; empty for a file.
    virtual std::span<const std::uint8_t> InMemory() const { return {}; }
    // How many bytes a reader fetches at a time; a source for tests may ask for tiny windows, so
    // that every window boundary of a reader is crossed on a small file.
    virtual std::size_t Window() const;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes)
        : bytes_(bytes)
    {
    }
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;
    std::span<const std::uint8_t> InMemory() const override { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

class FileSource final : public ByteSource {
public:
    // Opens a file for reading; throws Error with the file-error texts (a folder is refused as
    // access denied).
    explicit FileSource(const std::filesystem::path& path);
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0; // where the next fread starts
};

// How many bytes a reader fetches from a file at a time unless the source asks for another
// size: large enough that the system's reads cost little, small beside any picture worth
// streaming.
inline constexpr std::size_t DefaultWindow = std::size_t { 4 } << 20;

// Walks a source from a position, handing out views of the bytes that stay valid until the next
// call. A file is read in windows of source.Window() bytes (more when one request is larger); bytes
// in memory are handed out where they lie.
class ByteReader {
public:
    explicit ByteReader(ByteSource& source, std::uint64_t position = 0);

    std::uint64_t Position() const { return position_; }
    std::uint64_t Remaining() const { return size_ - position_; }
    // Moves to `position` (at most the size).
    void Seek(std::uint64_t position);
    void Skip(std::uint64_t count)
    {
        Seek(position_ + std::min<std::uint64_t>(count, Remaining()));
    }

    // The next `count` bytes, fewer at the end of the source, and moves past them.
    std::span<const std::uint8_t> Take(std::size_t count)
    {
        const std::span<const std::uint8_t> bytes = Peek(count);
        position_ += bytes.size();
        return bytes;
    }
    // The same without moving.
    std::span<const std::uint8_t> Peek(std::size_t count);

    // Exactly `count` bytes; throws Error when the source holds fewer (a file that became
    // shorter while it was read, or a caller that did not check).
    std::span<const std::uint8_t> TakeAll(std::size_t count);

    // One byte, as TakeAll(1).
    std::uint8_t Byte()
    {
        if (position_ >= windowStart_ && position_ < windowStart_ + windowSize_)
            return window_[position_++ - windowStart_];
        return TakeAll(1)[0];
    }

private:
    ByteSource& source_;
    std::span<const std::uint8_t> memory_;
    std::uint64_t size_;
    std::uint64_t position_;
    // The window: the bytes of [windowStart_, windowStart_ + windowSize_).
    // Not cleared when it grows: every byte is read into before it is handed out.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferSize_ = 0;
    const std::uint8_t* window_ = nullptr;
    std::uint64_t windowStart_ = 0;
    std::size_t windowSize_ = 0;
    std::size_t preferredWindow_;
};

} // namespace rastrel
