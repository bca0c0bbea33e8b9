#include "generation/cgroup_cpu_limit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sstream>

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

// A whole positive number of decimal digits, as cgroup files write them; 0 otherwise.
unsigned long long positiveNumber(const std::string& text) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return std::stoull(text);
}

// Up to `limit` bytes of a file, read through a descriptor that no child process inherits;
// empty when it cannot be read. Files of /proc and of cgroups are small.
std::string smallFile(const char* path, std::size_t limit) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return {};
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text.substr(0, limit);
}

// The first line of a cpu.max file.
std::string firstLine(const fs::path& file) {
    const std::string text = smallFile(file.c_str(), 256);
    return text.substr(0, text.find('\n'));
}

// A path of /proc/self/mountinfo, where space, tab, newline and backslash are octal escapes.
std::string unescaped(const std::string& field) {
    std::string result;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<long>(i) + 1,
                        field.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            result += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

// The path of this process's cgroup v2 within its hierarchy: the "0::" line.
std::string cgroupPath(const std::string& cgroups) {
    std::istringstream lines(cgroups);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 3, "0::") == 0) return line.substr(3);
    }
    return {};
}

}  // namespace

unsigned cpusOfQuota(const std::string& cpuMax) {
    std::istringstream fields(cpuMax);
    std::string quotaText, periodText, rest;
    if (!(fields >> quotaText)) return 0;
    fields >> periodText;
    if (fields >> rest) return 0;
    const unsigned long long quota = positiveNumber(quotaText);
    // The kernel's default period when the file gives none.
    const unsigned long long period = periodText.empty() ? 100000 : positiveNumber(periodText);
    if (quota == 0 || period == 0) return 0;
    const unsigned long long cpus = (quota + period - 1) / period;
    return static_cast<unsigned>(std::min<unsigned long long>(cpus, UINT_MAX));
}

CgroupPlace cgroupPlace(const std::string& mountInfo, const std::string& cgroups) {
    const std::string path = cgroupPath(cgroups);
    if (path.empty() || path.front() != '/') return {};
    std::istringstream lines(mountInfo);
    std::string line;
    while (std::getline(lines, line)) {
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE OPTIONS
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        while (fields >> field && field != "-") {
        }
        std::string type;
        if (field != "-" || !(fields >> type) || type != "cgroup2") continue;
        root = unescaped(root);
        std::string below;
        if (root == "/") {
            below = path;
        } else if (path == root) {
            below = "/";
        } else if (path.compare(0, root.size() + 1, root + "/") == 0) {
            below = path.substr(root.size());
        } else {
            continue;  // a part of the hierarchy this process is not in
        }
        CgroupPlace place;
        place.mountPoint = unescaped(mountPoint);
        place.directory = place.mountPoint;
        std::istringstream names(below);
        std::string name;
        while (std::getline(names, name, '/')) {
            if (!name.empty()) place.directory /= name;
        }
        return place;
    }
    return {};
}

unsigned cgroupCpuLimit(const CgroupPlace& place) {
    unsigned limit = 0;
    // Up from the process's cgroup to the top of the hierarchy, which has no cpu.max.
    for (fs::path at = place.directory; !at.empty() && at.size() >= place.mountPoint.size();
         at = at.parent_path()) {
        const unsigned cpus = cpusOfQuota(firstLine(at / "cpu.max"));
        if (cpus != 0 && (limit == 0 || cpus < limit)) limit = cpus;
        if (at == place.mountPoint) break;
    }
    return limit;
}

unsigned thisCgroupCpuLimit() {
    // Far above any real mount table; the place is only sought in what was read.
    constexpr std::size_t kLimit = 4 << 20;
    const CgroupPlace place = cgroupPlace(smallFile("/proc/self/mountinfo", kLimit),
                                          smallFile("/proc/self/cgroup", kLimit));
    return place.directory.empty() ? 0 : cgroupCpuLimit(place);
}

}  // namespace tls1
