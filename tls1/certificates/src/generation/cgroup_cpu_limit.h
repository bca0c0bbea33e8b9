// The CPU quota that cgroup v2 sets on a process (Linux), as a number of CPUs. Files are read
// close-on-exec and bounded.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {

// The text of a cpu.max file ("QUOTA PERIOD", microseconds; QUOTA "max" when there is none) as
// whole CPUs, rounded up; 0 for no limit and for text that is not a quota.
unsigned cpusOfQuota(const std::string& cpuMax);

// Where a process's cgroup v2 lies: the hierarchy's mount point and the cgroup's directory
// below it (or the mount point itself).
struct CgroupPlace {
    boost::filesystem::path mountPoint;
    boost::filesystem::path directory;
};

// The place, from the texts of /proc/self/mountinfo and /proc/self/cgroup; both paths empty
// when no cgroup v2 hierarchy is mounted or the process's cgroup is not in the mounted part.
CgroupPlace cgroupPlace(const std::string& mountInfo, const std::string& cgroups);

// The smallest quota of the cgroup and its parents up to the mount point, in CPUs; 0 for no
// limit. A cpu.max that is missing or cannot be read sets none.
unsigned cgroupCpuLimit(const CgroupPlace& place);

// The limit of this process's cgroup; 0 for none.
unsigned thisCgroupCpuLimit();

}  // namespace tls1
