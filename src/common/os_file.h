// The operating system's side of reading a file by name: opening it for binary reading with its
// full Unicode name, and positioning it with 64-bit offsets, so that files above 4 GB read the
// same everywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace rastrel {

// fopen(path, "rb") through the name's wide form on Windows; null with errno set on failure.
std::FILE* OpenForReading(const std::filesystem::path& path);

// Moves the read position to `offset` bytes from the start; false on failure (errno set).
bool SeekFile(std::FILE* file, std::uint64_t offset);

} // namespace rastrel
