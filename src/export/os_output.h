// The operating system's side of the safe save: the temporary file beside the target, its
// permissions, flushing it to the disk and putting it in place of the target in one step. The
// POSIX half renames over the target; the Windows half moves with replace and write-through.
// Failures throw Error with the file-error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace rastrel::os {

// A file descriptor, or a Windows HANDLE.
using FileHandle = std::intptr_t;
inline constexpr FileHandle NoFile = -1;

// Follows a chain of symbolic links to the file at its end, which need not exist yet; on Windows
// the path as it stands.
std::filesystem::path ResolveLinks(std::filesystem::path path);

// What a target that exists gives the file that replaces it.
struct TargetState {
    bool Exists = false;
    std::uint32_t Mode = 0;
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
};

// Looks at the target: a folder, a file that is not a regular one, or a read-only file (no write
// permission bit, or not writable for this process even when it runs as root or administrator)
// is refused with the access-denied text.
TargetState InspectTarget(const std::filesystem::path& target);

// A new file named `name` in the target's folder, or an error text for the target when it cannot
// be made; `exists` is set when a file of that name is there already.
FileHandle CreateNew(
    const std::filesystem::path& name, const std::filesystem::path& target, bool& exists);

// Writes at most `size` bytes; how many were written (0 when nothing was, without an error).
std::size_t WriteSome(FileHandle file, const char* data, std::size_t size);

// Gives the new file the permissions (and, where the process may, the owner) of the target it
// replaces, flushes it to the disk and closes it; the handle is closed on every path.
void Finish(FileHandle file, const TargetState& target);
void Close(FileHandle file) noexcept;

// Puts `temporary` in place of `target` in one step; the target stays as it was on failure.
void Replace(const std::filesystem::path& temporary, const std::filesystem::path& target);
void Remove(const std::filesystem::path& file) noexcept;

} // namespace rastrel::os
