#include <sched.h>

#include <cerrno>
#include <memory>
#include <thread>

#include "generation/cgroup_cpu_limit.h"
#include "generation/usable_cpus.h"

namespace tls1 {
namespace {

struct CpuSetFree {
    void operator()(cpu_set_t* set) const noexcept { CPU_FREE(set); }
};

// The CPUs of the calling thread's affinity mask, which its new threads inherit; 0 when it
// cannot be read. The mask is grown until the kernel's fits.
unsigned affinityCpus() noexcept {
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        const std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(cpus));
        if (!set) return 0;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        if (sched_getaffinity(0, size, set.get()) == 0) {
            return static_cast<unsigned>(CPU_COUNT_S(size, set.get()));
        }
        if (errno != EINVAL) return 0;
    }
    return 0;
}

}  // namespace

unsigned usableCpus() noexcept {
    unsigned cpus = affinityCpus();
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    unsigned quota = 0;
    try {
        quota = thisCgroupCpuLimit();
    } catch (...) {
        // Memory for reading the files ran out: no quota is known.
    }
    if (quota != 0 && (cpus == 0 || quota < cpus)) cpus = quota;
    return cpus == 0 ? 1 : cpus;
}

}  // namespace tls1
