/*
 * Counts the cores in the process's affinity mask, through the Windows or the Linux call.
 */
#include "common/os_cores.h"

#include <bit>
#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sched.h>
#endif

namespace rastrel {

unsigned AllowedCores()
{
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0)
        return 0;
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
#else
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Process id 0 means the caller. The set has a fixed size, so a kernel with a larger mask
    // fails here.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
}

} // namespace rastrel
