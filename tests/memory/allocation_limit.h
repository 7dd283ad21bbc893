// For the tests of what happens when memory runs out: this test program's operator new refuses
// requests above a limit, as a machine whose memory is nearly used up refuses a large block while
// small ones still succeed, and counts the bytes it has handed out and not yet got back.
#pragma once

#include <cstddef>

namespace rastrel::test {

// Bytes handed out by operator new and not yet deleted.
std::size_t LiveBytes();

// While it lives, every request of more than `largestRequest` bytes throws std::bad_alloc.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t largestRequest);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    std::size_t previous_;
};

} // namespace rastrel::test
