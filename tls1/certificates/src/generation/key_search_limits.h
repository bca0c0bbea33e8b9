// How many key searches one generation may race, and within how many CPUs.
#pragma once

namespace tls1 {

// More searches pay off little beyond this many, and each costs a CPU for the generation.
constexpr unsigned kMostKeySearches = 4;

struct KeySearchLimits {
    unsigned cpus = 1;                     // the running searches of the process stay within these
    unsigned searches = kMostKeySearches;  // at most this many for one generation
};

// The number of searches that the text of TLS1_KEY_SEARCHES asks for: 1 to kMostKeySearches,
// a larger number counting as the most; kMostKeySearches when unset, empty or not a positive
// whole number.
unsigned keySearchesAskedFor(const char* setting) noexcept;

// The limits of a generation starting now: the CPUs this process may use, and the searches that
// TLS1_KEY_SEARCHES asks for. Read anew for each generation.
KeySearchLimits keySearchLimits() noexcept;

// The value of TLS1_KEY_SEARCHES; null when unset, and in set-user-ID or set-group-ID programs
// on POSIX.
const char* keySearchesSetting() noexcept;

}  // namespace tls1
