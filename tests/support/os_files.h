// What the tests do to files that the operating system does its own way: a read-only file, a file
// that another program holds open, a small volume that is full. The POSIX half and the Windows
// half behave alike wherever both systems have the thing.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace rastrel::test {

// Write permission off (every write bit on POSIX, the read-only attribute on Windows), or on again.
void MakeReadOnly(const std::filesystem::path& path);
void MakeWritable(const std::filesystem::path& path);

// Keeps `path` open as another program would, allowing others to read it but neither to write it
// nor to delete or replace it (Windows' share modes; on POSIX nothing stops the others).
class HeldOpen {
public:
    explicit HeldOpen(const std::filesystem::path& path);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    void* handle_ = nullptr;
};

// While it lives, the process's standard error output is the null device (Windows' NUL, POSIX's
// /dev/null), as when a user writes 2>NUL; NullDeviceLooksLikeATerminal tells whether the C
// runtime's isatty takes that device for a terminal (it does on Windows).
class ErrorOutputToNullDevice {
public:
    ErrorOutputToNullDevice();
    ~ErrorOutputToNullDevice();
    ErrorOutputToNullDevice(const ErrorOutputToNullDevice&) = delete;
    ErrorOutputToNullDevice& operator=(const ErrorOutputToNullDevice&) = delete;

    static bool NullDeviceLooksLikeATerminal();

private:
    void* saved_ = nullptr;
    int savedDescriptor_ = -1;
};

// While it lives, the process may run on one core only, the lowest it was allowed (as taskset or
// a Windows job would hold it); the cores it had come back afterwards. Throws when the system
// refuses.
class HeldToOneCore {
public:
    HeldToOneCore();
    ~HeldToOneCore();
    HeldToOneCore(const HeldToOneCore&) = delete;
    HeldToOneCore& operator=(const HeldToOneCore&) = delete;

private:
    std::vector<unsigned char> saved_; // the system's own record of the cores allowed before
};

// A folder on a small volume that is already full, when the environment names one
// (RASTREL_TEST_FULL_VOLUME, made by scripts/windows.sh); nothing otherwise.
std::optional<std::filesystem::path> FullVolumeFolder();

} // namespace rastrel::test
