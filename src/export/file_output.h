// Where the writers put their bytes. SafeFile writes a file beside its target and puts it in place
// only when it is complete, so a failed save never destroys the previous file nor leaves a
// truncated one behind; StringSink collects the bytes in memory. Also the extension rule.
#pragma once

#include "export/os_output.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace rastrel {

// The file-name part of a path by the platform's own rule: after the last "/" here (on Windows
// also after the last "\" or ":"). The progress caption and the extension rule both use it.
std::string FileNamePart(const std::filesystem::path& path);

// The name with `extension` (".dxf") in place of everything from the last "." of its file-name
// part, or appended when that part has no ".": plan.DXF -> plan.dxf, plan.old.txt -> plan.old.dxf,
// dir.v2/plan -> dir.v2/plan.dxf, and .hidden -> .dxf (its leading "." is the last one).
std::filesystem::path WithExtension(
    const std::filesystem::path& fileName, std::string_view extension);

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Throws Error with the user's text when the bytes cannot be written.
    virtual void Write(std::string_view bytes) = 0;
};

class StringSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { Bytes.append(bytes); }
    std::string Bytes;
};

// Writes to a new, uniquely named file in the target's folder. Commit flushes it to the disk and
// renames it over the target, keeping the target's permission bits; a symbolic link as target is
// followed, so the file it points to is replaced and the link stays. Without a successful Commit
// the temporary file is removed and an existing target is left as it was.
// Errors are Error with the file-error texts: a target that exists and is read-only (no write
// permission bit, or not writable for this process), is a folder or is not a regular file is
// refused with the access-denied text before anything is written.
class SafeFile final : public ByteSink {
public:
    static constexpr std::size_t DefaultBufferSize = std::size_t { 1 } << 20;

    explicit SafeFile(
        const std::filesystem::path& target, std::size_t bufferSize = DefaultBufferSize);
    ~SafeFile() override;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // After a failure every further Write and Commit fails with the same text.
    void Write(std::string_view bytes) override;
    // Writes out what is buffered; fails as Write does.
    void Flush();
    // Writes out the rest, then syncs, closes and renames the file over the target.
    void Commit();

    // The file that Commit replaces: the target with symbolic links resolved.
    const std::filesystem::path& Target() const { return target_; }

private:
    [[noreturn]] void Fail(std::string text);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    os::FileHandle file_ = os::NoFile;
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferSize_ = 0;
    std::size_t buffered_ = 0;
    std::string failure_;
    bool committed_ = false;
};

} // namespace rastrel
