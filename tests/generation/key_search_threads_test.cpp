// How many key searches a generation runs, counted from outside the race: this program puts its
// own RSA_generate_key_ex in front of OpenSSL's, which counts the searches running at once and
// the threads of the process and the priority of the search's thread when each begins. Each case
// runs in a forked child, whose only thread is the caller's until the race starts its own, and with
// the CPUs it allows itself.
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include "forked_child.h"
#include "generation/cgroup_cpu_limit.h"
#include "generation/key_search_race.h"
#include "generation/usable_cpus.h"
#include "generation_checks.h"
#include "pair_files.h"
#include "temporary_directory.h"
#include "tls1/certificate.h"

namespace {

std::atomic<int> g_searching{0};
std::atomic<int> g_mostSearching{0};
std::atomic<int> g_mostThreads{0};
// The nice values of the searches' threads, the lowest and the highest seen.
std::atomic<int> g_leastNice{100};
std::atomic<int> g_mostNice{-100};
// While set, every search waits for its callback to stop it or for the flag to clear.
std::atomic<bool> g_holdSearches{false};
// While more than zero, a search waits (for at most two seconds) until this many run at once,
// so that none can end before the last has begun on a loaded machine.
std::atomic<int> g_searchesToWaitFor{0};

int threadsOfThisProcess() {
    DIR* const tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
    return count;
}

void raiseTo(std::atomic<int>& most, int value) {
    int seen = most.load();
    while (value > seen && !most.compare_exchange_weak(seen, value)) {
    }
}

void lowerTo(std::atomic<int>& least, int value) {
    int seen = least.load();
    while (value < seen && !least.compare_exchange_weak(seen, value)) {
    }
}

int niceOfThisThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

}  // namespace

extern "C" int RSA_generate_key_ex(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* callback) {
    using Generate = int (*)(RSA*, int, BIGNUM*, BN_GENCB*);
    static const auto openssl = reinterpret_cast<Generate>(dlsym(RTLD_NEXT, "RSA_generate_key_ex"));
    raiseTo(g_mostSearching, ++g_searching);
    raiseTo(g_mostThreads, threadsOfThisProcess());
    lowerTo(g_leastNice, niceOfThisThread());
    raiseTo(g_mostNice, niceOfThisThread());
    while (g_holdSearches.load() && BN_GENCB_call(callback, 0, 0) == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (g_searching.load() < g_searchesToWaitFor.load() &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int result = openssl(rsa, bits, e, callback);
    --g_searching;
    return result;
}

namespace tls1 {
namespace {

using namespace std::chrono_literals;

// Child outcomes beside the count of searches (1 to 4).
enum : int {
    kNoSetUp = 100,
    kNoKey = 101,
    kCountsDiffer = 102,
    kInherited = 103,
    kNoPair = 104,
    kPriorities = 105
};

// In a forked child: the counts start again, and searches are no longer held.
void countAfresh() {
    g_holdSearches = false;
    g_searchesToWaitFor = 0;
    g_searching = 0;
    g_mostSearching = 0;
    g_mostThreads = 0;
    g_leastNice = 100;
    g_mostNice = -100;
}

// One race with this process's own limits; answers the searches it ran, or an outcome.
int searchesOfOneRace(const KeySearchLimits& limits = keySearchLimits()) {
    const BignumHandle exponent = test::exponent65537();
    RsaHandle rsa(RSA_new());
    KeySearchReport report;
    if (generateRsaKeyRaced(rsa, 2048, exponent.get(), limits, &report) != 1 ||
        RSA_check_key(rsa.get()) != 1 || ERR_peek_error() != 0) {
        return kNoKey;
    }
    // Every search ran at once, each but the caller's on a thread of its own, and no other
    // thread was started.
    if (g_mostSearching != report.searches || g_mostThreads != report.searches) {
        return kCountsDiffer;
    }
    // The caller's search at the process's priority, the further ones at the lowest.
    if (g_leastNice != getpriority(PRIO_PROCESS, 0) ||
        g_mostNice != (report.searches > 1 ? 19 : g_leastNice.load())) {
        return kPriorities;
    }
    return report.searches;
}

struct SearchCase {
    std::size_t cpus;   // the first this many of the allowed CPUs; 0 for all of them
    unsigned searches;  // the most searches the limits allow; 0 for a generation's own limits
};

// A generation's own limits follow the CPUs alone; a caller of the race (the benchmark) may ask
// for fewer searches through the limits it passes.
TEST(KeySearchThreads, AsManySearchesAsTheCpusAllowUpToFourOrAsTheLimitsAsk) {
    const std::vector<int> allowed = test::allowedCpus();
    ASSERT_FALSE(allowed.empty());
    const std::vector<SearchCase> cases = {
        {1, 0},  // one CPU: no second thread at all
        {2, 0}, {3, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4},
    };
    for (const SearchCase& c : cases) {
        if (c.cpus > allowed.size()) continue;
        const std::size_t cpus = c.cpus == 0 ? allowed.size() : c.cpus;
        SCOPED_TRACE(testing::Message() << cpus << " CPUs, searches asked for: "
                                        << (c.searches == 0 ? "(own limits)" : "") << c.searches);
        const std::vector<int> mask(allowed.begin(), allowed.begin() + static_cast<long>(cpus));
        // The mask's CPUs, or fewer where this machine's cgroup quota says so.
        const unsigned quota = thisCgroupCpuLimit();
        unsigned usable = static_cast<unsigned>(cpus);
        if (quota != 0 && quota < usable) usable = quota;
        const unsigned most = c.searches == 0 ? kMostKeySearches : c.searches;
        const int expected = static_cast<int>(std::min(usable, most));
        const int searches = test::exitStatusOfChild([&] {
            countAfresh();
            g_searchesToWaitFor = expected;
            if (!test::runOnlyOn(mask)) return static_cast<int>(kNoSetUp);
            if (c.searches == 0) return searchesOfOneRace();
            return searchesOfOneRace(KeySearchLimits{usableCpus(), c.searches});
        });
        EXPECT_EQ(searches, expected);
    }
}

// A child forked while the parent's searches run has none of their threads: it starts with no
// running search, so its own generation gets its whole budget, and a whole pair.
TEST(KeySearchThreads, AChildForkedDuringARaceHasTheWholeBudgetAndGeneratesAPair) {
    const std::vector<int> allowed = test::allowedCpus();
    if (allowed.size() < 2) GTEST_SKIP() << "the budget of two CPUs needs two";
    const std::vector<int> two(allowed.begin(), allowed.begin() + 2);
    const BignumHandle exponent = test::exponent65537();
    RsaHandle parentKey(RSA_new());
    int parentResult = -1;
    g_holdSearches = true;
    std::thread parent([&] {
        parentResult = generateRsaKeyRaced(parentKey, 2048, exponent.get(), {2, 2});
    });
    bool raceRuns = false;
    for (auto waited = 0ms; waited < 10s && !raceRuns; waited += 1ms) {
        raceRuns = KeySearchSlot::running() == 2 && g_searching == 2;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(raceRuns) << "the parent's race did not start its two searches";

    const test::TemporaryDirectory directory;
    const int outcome = test::exitStatusOfChild([&] {
        countAfresh();
        if (KeySearchSlot::running() != 0) return static_cast<int>(kInherited);
        if (!test::runOnlyOn(two)) return static_cast<int>(kNoSetUp);
        const int searches = searchesOfOneRace();
        if (searches != 2) return searches;
        auto generated = ICertificate::generate("child", directory.path()).get();
        const test::PairOnDisk pair =
            test::readPair(directory / "child.crt", directory / "child.key");
        if (!generated || !pair.matching || KeySearchSlot::running() != 0) {
            return static_cast<int>(kNoPair);
        }
        return 0;
    });
    EXPECT_EQ(outcome, 0) << "a child that hangs or dies answers -1";

    g_holdSearches = false;
    parent.join();
    EXPECT_EQ(parentResult, 1);
    EXPECT_EQ(RSA_check_key(parentKey.get()), 1) << "the parent's key is not whole";
    EXPECT_EQ(KeySearchSlot::running(), 0u);
}

}  // namespace
}  // namespace tls1
