// Runs a piece of work in a child process whose address space may grow by at most a given number
// of bytes, so that a test shows what the work reserves, not only what it touches: an allocation
// past the limit fails there as std::bad_alloc, and nothing the work does can exhaust the machine.
// Under the address sanitizer, whose shadow memory alone passes any such limit, the child runs
// without one (AddressSpaceIsLimited() is then false).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace rastrel::test {

// What the work returned; "out of memory" for std::bad_alloc, the text of any other exception,
// or "ended by signal N" when the child did not finish.
std::string RunWithAddressSpaceLimit(
    std::size_t extraBytes, const std::function<std::string()>& work);

bool AddressSpaceIsLimited();

} // namespace rastrel::test
