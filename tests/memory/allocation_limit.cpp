#include "allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace rastrel::test {
namespace {

    std::atomic<std::size_t> largest { std::numeric_limits<std::size_t>::max() };
    std::atomic<std::size_t> live { 0 };

    // Each block keeps its size in front of it, so delete can count it back; 16 bytes keep the
    // alignment that operator new promises.
    constexpr std::size_t Front = 16;

    void* Allocate(std::size_t size)
    {
        if (size > largest.load(std::memory_order_relaxed))
            throw std::bad_alloc();
        void* block = std::malloc(size + Front);
        if (!block)
            throw std::bad_alloc();
        *static_cast<std::size_t*>(block) = size;
        live.fetch_add(size, std::memory_order_relaxed);
        return static_cast<char*>(block) + Front;
    }

    void Release(void* pointer) noexcept
    {
        if (!pointer)
            return;
        void* block = static_cast<char*>(pointer) - Front;
        live.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
        std::free(block);
    }

} // namespace

std::size_t LiveBytes() { return live.load(); }

AllocationLimit::AllocationLimit(std::size_t largestRequest)
    : previous_(largest.exchange(largestRequest))
{
}

AllocationLimit::~AllocationLimit() { largest.store(previous_); }

} // namespace rastrel::test

// The replaceable forms; the nothrow, array and sized forms of the library call these.
void* operator new(std::size_t size) { return rastrel::test::Allocate(size); }
void operator delete(void* pointer) noexcept { rastrel::test::Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { rastrel::test::Release(pointer); }
