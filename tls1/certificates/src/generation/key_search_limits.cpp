#include "generation/key_search_limits.h"

#include "generation/usable_cpus.h"

namespace tls1 {

unsigned keySearchesAskedFor(const char* setting) noexcept {
    if (setting == nullptr || *setting == '\0') return kMostKeySearches;
    unsigned long value = 0;
    for (const char* digit = setting; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return kMostKeySearches;
        if (value < kMostKeySearches) value = value * 10 + static_cast<unsigned>(*digit - '0');
    }
    if (value == 0) return kMostKeySearches;
    return value < kMostKeySearches ? static_cast<unsigned>(value) : kMostKeySearches;
}

KeySearchLimits keySearchLimits() noexcept {
    KeySearchLimits limits;
    limits.cpus = usableCpus();
    limits.searches = keySearchesAskedFor(keySearchesSetting());
    return limits;
}

}  // namespace tls1
