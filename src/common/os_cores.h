// The operating system's side of counting cores: how many the process may run on (its affinity:
// taskset, a container's CPU set, a Windows job), which can be fewer than the machine has.
#pragma once

namespace rastrel {

// The cores this process may run on; 0 when the system does not say.
unsigned AllowedCores();

} // namespace rastrel
