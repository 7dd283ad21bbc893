#include "common/large_pages.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rastrel {
namespace {

    constexpr std::size_t HugePage = std::size_t { 2 } << 20;
    constexpr std::size_t LargeFrom = 2 * HugePage;

    bool IsLarge(std::size_t bytes) { return bytes >= LargeFrom; }

} // namespace

void* AllocateLarge(std::size_t bytes)
{
    if (!IsLarge(bytes))
        return ::operator new(bytes);
    void* block = ::operator new (bytes, std::align_val_t { HugePage });
#if defined(MADV_HUGEPAGE)
    // Only advice: where the system keeps huge pages for those who ask, the block gets them.
    static_cast<void>(madvise(block, (bytes + HugePage - 1) / HugePage * HugePage, MADV_HUGEPAGE));
#endif
    return block;
}

void FreeLarge(void* block, std::size_t bytes) noexcept
{
    if (!IsLarge(bytes))
        ::operator delete(block);
    else
        ::operator delete (block, std::align_val_t { HugePage });
}

} // namespace rastrel
