// How many CPUs this process may run on, which bounds the key searches it runs at once.
#pragma once

namespace tls1 {

// The CPUs the calling thread may use: on Linux the smaller of its affinity mask and the CPU
// quota of its cgroup (v2 cpu.max, rounded up); on Windows the process affinity mask, or the
// active processors when it cannot be read. At least 1. Cheap enough to call per generation.
unsigned usableCpus() noexcept;

}  // namespace tls1
