// The CPUs this process may use: its affinity mask, set in forked children, and the cgroup v2
// quota, read from files of the test's own laid out as the kernel lays out its own.
#include <fstream>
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

TEST(CgroupCpuLimit, QuotaTextAsWholeCpusRoundedUp) {
    const struct {
        const char* text;
        unsigned cpus;
    } cases[] = {
        {"max 100000", 0},
        {"max", 0},
        {"150000 100000", 2},
        {"50000 100000", 1},
        {"100000 100000", 1},
        {"200000 100000\n", 2},
        {"1 100000", 1},
        {"250000 50000", 5},
        {"100000", 1},  // the period left at the kernel's default
        {"", 0},
        {"0 100000", 0},
        {"100000 0", 0},
        {"-50000 100000", 0},
        {"fifty 100000", 0},
        {"50000 100000 7", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cpusOfQuota(c.text), c.cpus) << '"' << c.text << '"';
    }
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file.string()) << text;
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
        {escaped, "0::/a\n", "/mnt/cgroup two", "/mnt/cgroup two/a"},
        {hybrid, "4:cpu:/\n", "", ""},  // cgroup v1 only
        {"22 21 0:20 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n", "0::/\n", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cgroups);
        const CgroupPlace place = cgroupPlace(c.mountInfo, c.cgroups);
        EXPECT_EQ(place.mountPoint.string(), c.mountPoint);
        EXPECT_EQ(place.directory.string(), c.directory);
    }
}

}  // namespace
}  // namespace tls1
