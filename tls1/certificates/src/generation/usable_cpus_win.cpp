#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <bitset>

#include "generation/usable_cpus.h"

namespace tls1 {

unsigned usableCpus() noexcept {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        return static_cast<unsigned>(std::bitset<sizeof process * 8>(process).count());
    }
    // A process spread over several processor groups has no single mask.
    const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active == 0 ? 1 : static_cast<unsigned>(active);
}

}  // namespace tls1
