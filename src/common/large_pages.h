// Storage for the packed planes of a large picture: blocks of many megabytes are aligned to 2 MB
// and, where the system offers it, backed by huge pages, so that filling hundreds of megabytes
// takes a few hundred page faults instead of tens of thousands. Smaller blocks are plain
// allocations.
#pragma once

#include <cstddef>

namespace rastrel {

// Throws std::bad_alloc when the memory cannot be had.
void* AllocateLarge(std::size_t bytes);
// Frees a block of AllocateLarge; `bytes` is the size it was asked for.
void FreeLarge(void* block, std::size_t bytes) noexcept;

} // namespace rastrel
