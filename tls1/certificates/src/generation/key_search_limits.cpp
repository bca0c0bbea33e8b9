/*
 * Takes the CPU count at each call; the search cap stays at its default.
 */
#include "generation/key_search_limits.h"

#include "generation/usable_cpus.h"

namespace tls1 {

KeySearchLimits keySearchLimits() noexcept {
    KeySearchLimits limits;
    limits.cpus = usableCpus();
    return limits;
}

}  // namespace tls1
