// The CPUs this process may use: its affinity mask, set in forked children, and the cgroup v2
// quota, read from files of the test's own laid out as the kernel lays out its own.
#include <sched.h>
#include <sys/mount.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "forked_child.h"
#include "generation/cgroup_cpu_limit.h"
#include "generation/usable_cpus.h"
#include "temporary_directory.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

// The fewer of `cpus` and this machine's own cgroup quota, which the affinity does not lift.
unsigned withinThisCgroup(unsigned cpus) {
    const unsigned quota = thisCgroupCpuLimit();
    return quota != 0 && quota < cpus ? quota : cpus;
}

TEST(UsableCpus, FollowTheAffinityMask) {
    const std::vector<int> allowed = test::allowedCpus();
    ASSERT_FALSE(allowed.empty());
    std::vector<std::vector<int>> masks = {{allowed.front()}, allowed};
    if (allowed.size() >= 2) masks.push_back({allowed[0], allowed[1]});
    if (allowed.size() >= 4) masks.push_back({allowed[1], allowed[2], allowed[3]});
    for (const auto& mask : masks) {
        SCOPED_TRACE(testing::Message() << mask.size() << " CPUs allowed");
        const int counted = test::exitStatusOfChild([&] {
            if (!test::runOnlyOn(mask)) return 126;
            return static_cast<int>(usableCpus());
        });
        EXPECT_EQ(counted, static_cast<int>(withinThisCgroup(static_cast<unsigned>(mask.size()))));
    }
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file.string()) << text;
}

std::string textOf(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The child's exit status when the machine gives the test no cgroup of its own to shadow.
constexpr int kNoCgroup = 77;

// The count where this process's cgroup has `quota` in its cpu.max: in a forked child with a
// mount namespace of its own, a directory of the test's own is mounted over the cgroup v2
// hierarchy, laid out down to the child's cgroup, so that the library reads its files there.
int usableCpusUnderQuota(const std::vector<int>& mask, const std::string& quota) {
    const test::TemporaryDirectory shadow;
    return test::exitStatusOfChild([&] {
        const CgroupPlace place =
            cgroupPlace(textOf("/proc/self/mountinfo"), textOf("/proc/self/cgroup"));
        if (place.directory.empty()) return kNoCgroup;
        write(shadow.path() / place.directory.lexically_relative(place.mountPoint) / "cpu.max",
              quota);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(shadow.path().c_str(), place.mountPoint.c_str(), nullptr, MS_BIND, nullptr) !=
                0) {
            return kNoCgroup;
        }
        if (!test::runOnlyOn(mask)) return 126;
        return static_cast<int>(usableCpus());
    });
}

TEST(UsableCpus, TheCgroupQuotaWhereItIsBelowTheAffinityMask) {
    const std::vector<int> allowed = test::allowedCpus();
    if (allowed.size() < 2) GTEST_SKIP() << "one CPU allowed: no quota is below the mask";
    const std::vector<int> mask(allowed.begin(),
                                allowed.begin() + std::min<std::ptrdiff_t>(4, allowed.size()));
    const auto size = static_cast<int>(mask.size());
    const struct {
        std::string quota;
        int cpus;
    } cases[] = {
        {"100000 100000\n", 1},
        {std::to_string((size - 1) * 100000 - 50000) + " 100000\n", size - 1},
        {std::to_string(size * 100000) + " 100000\n", size},
        {std::to_string((size + 2) * 100000) + " 100000\n", size},  // the mask is the fewer
        {"max 100000\n", size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quota);
        const int counted = usableCpusUnderQuota(mask, c.quota);
        if (counted == kNoCgroup) {
            GTEST_SKIP() << "no cgroup v2 hierarchy to mount over, or no mount namespace";
        }
        EXPECT_EQ(counted, c.cpus);
    }
}

TEST(CgroupCpuLimit, QuotaTextAsWholeCpusRoundedUp) {
    const struct {
        const char* text;
        unsigned cpus;
    } cases[] = {
        {"max 100000", 0},     {"max", 0},
        {"150000 100000", 2},  {"50000 100000", 1},
        {"100000 100000", 1},  {"200000 100000\n", 2},
        {"1 100000", 1},       {"250000 50000", 5},
        {"100000", 1},  // the period left at the kernel's default
        {"250000", 3},         {"", 0},
        {"0 100000", 0},       {"100000 0", 0},
        {"-50000 100000", 0},  {"fifty 100000", 0},
        {"50000 100000 7", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cpusOfQuota(c.text), c.cpus) << '"' << c.text << '"';
    }
}

TEST(CgroupCpuLimit, TheSmallestQuotaFromTheCgroupUpToTheMountPoint) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // below the mount point
        unsigned cpus;
    };
    const std::vector<Case> cases = {
        {"no cpu.max anywhere", {}, 0},
        {"the cgroup's own", {{"a/b/cpu.max", "150000 100000\n"}}, 2},
        {"a parent's", {{"a/cpu.max", "300000 100000\n"}}, 3},
        {"the smaller of two",
         {{"a/b/cpu.max", "300000 100000\n"}, {"a/cpu.max", "50000 100000\n"}},
         1},
        {"max below a limit",
         {{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "200000 100000\n"}},
         2},
        {"the mount point's, as a container sees its own cgroup",
         {{"cpu.max", "400000 100000"}},
         4},
        {"above the mount point counts not", {{"../cpu.max", "100000 100000"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TemporaryDirectory root;
        const fs::path mountPoint = root / "mount";
        fs::create_directories(mountPoint / "a/b");
        for (const auto& file : c.files) write(mountPoint / file.first, file.second);
        EXPECT_EQ(cgroupCpuLimit({mountPoint, mountPoint / "a/b"}), c.cpus);
    }
}

TEST(CgroupCpuLimit, AQuotaThatCannotBeReadSetsNone) {
    const test::TemporaryDirectory root;
    const fs::path mountPoint = root / "mount";
    // A directory where the file should be: it opens, but gives no text.
    fs::create_directories(mountPoint / "a/cpu.max");
    write(mountPoint / "cpu.max", "250000 100000");
    EXPECT_EQ(cgroupCpuLimit({mountPoint, mountPoint / "a"}), 3u);
    EXPECT_EQ(cgroupCpuLimit({mountPoint / "gone", mountPoint / "gone/a"}), 0u);
}

TEST(CgroupCpuLimit, PlaceOfTheProcessFromMountInfoAndItsCgroup) {
    const std::string unified =
        "29 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 "
        "cgroup2 rw,nsdelegate\n";
    const std::string hybrid =
        "22 21 0:20 / /sys/fs/cgroup ro,nosuid,nodev,noexec - tmpfs tmpfs ro,mode=755\n"
        "23 22 0:21 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
        "24 22 0:22 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    const std::string belowItsRoot =
        "31 30 0:26 /system.slice/box.service /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n";
    const std::string escaped = "31 30 0:26 / /mnt/cgroup\\040two rw - cgroup2 none rw\n";
    const std::string escapedAtTheEnd = "31 30 0:26 / /mnt/cgroup\\040 rw - cgroup2 none rw\n";
    const struct {
        const std::string& mountInfo;
        const char* cgroups;
        const char* mountPoint;
        const char* directory;
    } cases[] = {
        {unified, "0::/user.slice/session-1.scope\n", "/sys/fs/cgroup",
         "/sys/fs/cgroup/user.slice/session-1.scope"},
        {unified, "0::/\n", "/sys/fs/cgroup", "/sys/fs/cgroup"},
        {hybrid, "4:cpu:/\n0::/\n", "/sys/fs/cgroup/unified", "/sys/fs/cgroup/unified"},
        {belowItsRoot, "0::/system.slice/box.service/worker\n", "/sys/fs/cgroup",
         "/sys/fs/cgroup/worker"},
        {belowItsRoot, "0::/system.slice/other.service\n", "", ""},
        // The root's text, but another cgroup beside it.
        {belowItsRoot, "0::/system.slice/box.service2/x\n", "", ""},
        {escaped, "0::/a\n", "/mnt/cgroup two", "/mnt/cgroup two/a"},
        {escapedAtTheEnd, "0::/a\n", "/mnt/cgroup ", "/mnt/cgroup /a"},
        {hybrid, "4:cpu:/\n", "", ""},  // cgroup v1 only
        {"22 21 0:20 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n", "0::/\n", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mountInfo + c.cgroups);
        const CgroupPlace place = cgroupPlace(c.mountInfo, c.cgroups);
        EXPECT_EQ(place.mountPoint.string(), c.mountPoint);
        EXPECT_EQ(place.directory.string(), c.directory);
    }
}

}  // namespace
}  // namespace tls1
