#include "generation/key_search_race.h"

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <openssl/err.h>

#include "generation/key_search_platform.h"

namespace tls1 {
namespace {

// What the searches of one generation share: set once any has its key, which stops the others.
struct Race {
    std::atomic<bool> decided{false};
    std::atomic<int> stops{0};
    std::atomic<int> yields{0};
};

// What one search's callback consults: the race, and for a further search its slot.
struct SearchControl {
    Race* race;
    KeySearchSlot* slot;  // null for the caller's own search, which never gives way
    unsigned cpus;
};

// Called by OpenSSL throughout the prime search; returning 0 ends the search.
int keepSearching(int, int, BN_GENCB* callback) {
    auto* const control = static_cast<SearchControl*>(BN_GENCB_get_arg(callback));
    if (control->race->decided.load(std::memory_order_acquire)) {
        control->race->stops.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    if (control->slot != nullptr && control->slot->yieldIfOver(control->cpus)) {
        control->race->yields.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    return 1;
}

using GenCbHandle = OpenSslHandle<BN_GENCB, BN_GENCB_free>;

// One search into `rsa`, stoppable through its control; 1 on success, as RSA_generate_key_ex.
int search(RSA* rsa, int bits, BIGNUM* exponent, SearchControl& control) {
    const GenCbHandle callback(BN_GENCB_new());
    if (!callback) return 0;
    BN_GENCB_set(callback.get(), keepSearching, &control);
    const int result = RSA_generate_key_ex(rsa, bits, exponent, callback.get());
    if (result == 1) control.race->decided.store(true, std::memory_order_release);
    return result;
}

// A further search on a thread of its own, started only when a slot is free; joined before the
// race ends.
class FurtherSearch {
  public:
    FurtherSearch(const RSA* like, int bits, const BIGNUM* exponent, Race& race, unsigned cpus,
                  int number)
        : m_slot(cpus), m_control{&race, &m_slot, cpus} {
        if (!m_slot.taken()) return;
        m_rsa.reset(RSA_new());
        m_exponent.reset(BN_dup(exponent));
        if (!m_rsa || !m_exponent || RSA_set_method(m_rsa.get(), RSA_get_method(like)) != 1) {
            ERR_clear_error();
            m_slot.release();
            return;
        }
        try {
            m_thread = std::thread([this, bits, number] {
                // The number tells the searches apart in process listings.
                nameThisThread(("tls1-keysearch" + std::to_string(number)).c_str());
                // A further search is a gamble on a quicker key: it takes only CPU time that
                // nothing else wants, and never slows the generation's own search or another
                // program.
                lowerThisThreadsPriority();
                m_result = search(m_rsa.get(), bits, m_exponent.get(), m_control);
                // This thread's error queue ends with it; nothing reads it.
                ERR_clear_error();
            });
        } catch (const std::system_error&) {
            // No thread to be had: the other searches run without it.
            m_slot.release();
        }
    }
    ~FurtherSearch() { join(); }
    FurtherSearch(const FurtherSearch&) = delete;
    FurtherSearch& operator=(const FurtherSearch&) = delete;

    bool started() const noexcept { return m_thread.joinable(); }

    // Waits for the search to end, then gives its slot back; its key when it succeeded.
    RsaHandle finish() {
        join();
        m_slot.release();
        return m_result == 1 ? std::move(m_rsa) : RsaHandle();
    }

  private:
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }

    KeySearchSlot m_slot;
    SearchControl m_control;
    RsaHandle m_rsa;
    BignumHandle m_exponent;
    int m_result = 0;
    std::thread m_thread;
};

}  // namespace

int generateRsaKeyRaced(RsaHandle& rsa, int bits, const BIGNUM* exponent,
                        const KeySearchLimits& limits, KeySearchReport* report) {
    KeySearchReport ignored;
    KeySearchReport& outcome = report != nullptr ? *report : ignored;
    outcome = KeySearchReport{};
    Race race;
    const KeySearchSlot own;
    // Each further search needs a CPU of its own; on one CPU none is started.
    std::vector<std::unique_ptr<FurtherSearch>> others;
    for (unsigned number = 1; number < limits.searches && number < kMostKeySearches; ++number) {
        auto other = std::make_unique<FurtherSearch>(rsa.get(), bits, exponent, race, limits.cpus,
                                                     static_cast<int>(number));
        if (!other->started()) break;
        others.push_back(std::move(other));
    }
    outcome.searches = 1 + static_cast<int>(others.size());

    SearchControl control{&race, nullptr, limits.cpus};
    // RSA_generate_key_ex only reads the exponent; its parameter is not const.
    const int result = search(rsa.get(), bits, const_cast<BIGNUM*>(exponent), control);
    RsaHandle otherKey;
    for (const auto& other : others) {
        RsaHandle key = other->finish();
        if (key && !otherKey) otherKey = std::move(key);
    }
    outcome.loserStopped = race.stops.load(std::memory_order_relaxed) > 0;
    outcome.yielded = race.yields.load(std::memory_order_relaxed);
    if (result == 1 || !otherKey) return result;  // all failed: this thread's errors tell why
    // This search was stopped, or failed while another succeeded: not a failure.
    ERR_clear_error();
    rsa = std::move(otherKey);
    outcome.otherGaveKey = true;
    return 1;
}

}  // namespace tls1
