#include "seeded_random.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <openssl/rand.h>

namespace tls1 {
namespace bench {
namespace {

std::atomic<std::uint64_t> g_seed{1};
std::atomic<std::uint64_t> g_epoch{1};

// splitmix64: fast and fully determined by its seed, which is all a benchmark needs of it.
struct Stream {
    std::uint64_t epoch = 0;
    std::uint64_t state = 0;

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

thread_local Stream t_stream;

// The library races further key searches on threads named "tls1-keysearch" and their number;
// each draws from a stream of its own, the same in every generation, so that the searches
// differ. 0 for any other thread.
int furtherKeySearch() {
    static const char kPrefix[] = "tls1-keysearch";
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 ||
        std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) {
        return 0;
    }
    return std::atoi(name + sizeof kPrefix - 1);
}

}  // namespace

std::uint64_t furtherSearchSeed(std::uint64_t seed, int search) {
    return seed ^ (0x5ec0d5ea7c4ULL * static_cast<std::uint64_t>(search));
}

namespace {

int seededBytes(unsigned char* buffer, int count) {
    const std::uint64_t epoch = g_epoch.load(std::memory_order_acquire);
    if (t_stream.epoch != epoch) {
        t_stream.epoch = epoch;
        const std::uint64_t seed = g_seed.load(std::memory_order_relaxed);
        const int search = furtherKeySearch();
        t_stream.state = search > 0 ? furtherSearchSeed(seed, search) : seed;
    }
    for (int i = 0; i < count; i += 8) {
        std::uint64_t word = t_stream.next();
        for (int j = i; j < count && j < i + 8; ++j, word >>= 8) {
            buffer[j] = static_cast<unsigned char>(word);
        }
    }
    return 1;
}

int ignoreSeed(const void*, int) { return 1; }
int ignoreEntropy(const void*, int, double) { return 1; }
int alwaysReady() { return 1; }

const RAND_METHOD g_method = {ignoreSeed,    seededBytes, nullptr,
                              ignoreEntropy, seededBytes, alwaysReady};

}  // namespace

void installSeededRandom() {
    if (RAND_set_rand_method(&g_method) != 1) {
        throw std::runtime_error("Failed to install the seeded random stream");
    }
}

void restartRandom(std::uint64_t seed) {
    g_seed.store(seed, std::memory_order_relaxed);
    g_epoch.fetch_add(1, std::memory_order_release);
}

}  // namespace bench
}  // namespace tls1
