#include "generation/key_search_race.h"

#include <atomic>
#include <system_error>
#include <utility>

#include <openssl/err.h>

#include "generation/thread_name.h"

namespace tls1 {
namespace {

// The key searches of this process, across all generations.
std::atomic<unsigned> g_runningSearches{0};

// What the two searches share: set once either has its key, which stops the other.
struct Race {
    std::atomic<bool> decided{false};
    std::atomic<int> stops{0};
};

// Called by OpenSSL throughout the prime search; returning 0 ends the search.
int keepSearching(int, int, BN_GENCB* callback) {
    auto* const race = static_cast<Race*>(BN_GENCB_get_arg(callback));
    if (!race->decided.load(std::memory_order_acquire)) return 1;
    race->stops.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

using GenCbHandle = OpenSslHandle<BN_GENCB, BN_GENCB_free>;

// One search into `rsa`, stoppable through the race; 1 on success, as RSA_generate_key_ex.
int search(RSA* rsa, int bits, BIGNUM* exponent, Race& race) {
    const GenCbHandle callback(BN_GENCB_new());
    if (!callback) return 0;
    BN_GENCB_set(callback.get(), keepSearching, &race);
    const int result = RSA_generate_key_ex(rsa, bits, exponent, callback.get());
    if (result == 1) race.decided.store(true, std::memory_order_release);
    return result;
}

// The second search, on a thread of its own, which is joined before the race ends.
class SecondSearch {
  public:
    SecondSearch(const RSA* like, int bits, const BIGNUM* exponent, Race& race)
        : m_rsa(RSA_new()), m_exponent(BN_dup(exponent)) {
        if (!m_rsa || !m_exponent || RSA_set_method(m_rsa.get(), RSA_get_method(like)) != 1) {
            ERR_clear_error();
            return;
        }
        try {
            m_thread = std::thread([this, bits, &race] {
                nameThisThread("tls1-keysearch");
                m_result = search(m_rsa.get(), bits, m_exponent.get(), race);
                // This thread's error queue ends with it; nothing reads it.
                ERR_clear_error();
            });
        } catch (const std::system_error&) {
            // No thread to be had: the caller's search runs alone.
        }
    }
    ~SecondSearch() { join(); }
    SecondSearch(const SecondSearch&) = delete;
    SecondSearch& operator=(const SecondSearch&) = delete;

    bool started() const noexcept { return m_thread.joinable(); }

    // Waits for the search to end; its key when it succeeded.
    RsaHandle finish() {
        join();
        return m_result == 1 ? std::move(m_rsa) : RsaHandle();
    }

  private:
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }

    RsaHandle m_rsa;
    BignumHandle m_exponent;
    int m_result = 0;
    std::thread m_thread;
};

}  // namespace

KeySearchSlot::KeySearchSlot() : m_taken(true) {
    g_runningSearches.fetch_add(1, std::memory_order_relaxed);
}

KeySearchSlot::KeySearchSlot(unsigned cores) : m_taken(false) {
    unsigned running = g_runningSearches.load(std::memory_order_relaxed);
    while (running < cores) {
        if (g_runningSearches.compare_exchange_weak(running, running + 1,
                                                    std::memory_order_relaxed)) {
            m_taken = true;
            return;
        }
    }
}

KeySearchSlot::~KeySearchSlot() {
    if (m_taken) g_runningSearches.fetch_sub(1, std::memory_order_relaxed);
}

unsigned KeySearchSlot::running() noexcept {
    return g_runningSearches.load(std::memory_order_relaxed);
}

int generateRsaKeyRaced(RsaHandle& rsa, int bits, const BIGNUM* exponent, unsigned cores,
                        KeySearchReport* report) {
    KeySearchReport ignored;
    KeySearchReport& outcome = report != nullptr ? *report : ignored;
    outcome = KeySearchReport{};
    Race race;
    const KeySearchSlot own;
    // Never on one core: there the second search would only take time from the first.
    const KeySearchSlot spare(cores > 1 ? cores : 0);
    std::unique_ptr<SecondSearch> second;
    if (spare.taken()) second = std::make_unique<SecondSearch>(rsa.get(), bits, exponent, race);
    outcome.searches = second && second->started() ? 2 : 1;

    // RSA_generate_key_ex only reads the exponent; its parameter is not const.
    const int result = search(rsa.get(), bits, const_cast<BIGNUM*>(exponent), race);
    if (!second || !second->started()) return result;
    RsaHandle secondKey = second->finish();
    outcome.loserStopped = race.stops.load(std::memory_order_relaxed) > 0;
    if (result == 1) return result;
    if (!secondKey) return result;  // both failed: this thread's errors tell why
    // This search was stopped, or failed while the other succeeded: not a failure.
    ERR_clear_error();
    rsa = std::move(secondKey);
    outcome.secondGaveKey = true;
    return 1;
}

}  // namespace tls1
