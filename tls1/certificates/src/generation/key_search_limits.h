// How many key searches one generation may race, and within how many CPUs.
#pragma once

namespace tls1 {

// More searches pay off little beyond this many, and each costs a CPU for the generation.
constexpr unsigned kMostKeySearches = 4;

struct KeySearchLimits {
    unsigned cpus = 1;                     // the running searches of the process stay within these
    unsigned searches = kMostKeySearches;  // at most this many for one generation
};

// The limits of a generation starting now: the CPUs this process may use (its affinity mask and
// its cgroup's CPU quota, read anew for each generation) and kMostKeySearches. Nothing else sets
// them: an administrator who wants fewer searches grants the process fewer CPUs (taskset,
// systemd's CPUAffinity= or CPUQuota=).
KeySearchLimits keySearchLimits() noexcept;

}  // namespace tls1
