// RSA key generation as a race of two independent prime searches: the time one search takes
// varies widely with its random start, so the first of two to finish is found much sooner.
#pragma once

#include <thread>

#include <openssl/bn.h>

#include "openssl_handles.h"

namespace tls1 {

// Counts the key searches running in this process, so that a second search is only started
// while a core is left for it. Held for the lifetime of one search.
class KeySearchSlot {
  public:
    KeySearchSlot();  // always taken: the caller's own search
    // Taken only while fewer than `cores` searches run.
    explicit KeySearchSlot(unsigned cores);
    ~KeySearchSlot();
    KeySearchSlot(const KeySearchSlot&) = delete;
    KeySearchSlot& operator=(const KeySearchSlot&) = delete;

    bool taken() const noexcept { return m_taken; }
    static unsigned running() noexcept;

  private:
    bool m_taken;
};

// How a race went, for the tests.
struct KeySearchReport {
    int searches = 0;            // 1, or 2 when a second search ran
    bool loserStopped = false;   // the search that did not give the key was stopped early
    bool secondGaveKey = false;  // the key came from the second search
};

// RSA_generate_key_ex(rsa, bits, exponent) on this thread, raced against a second search on a
// thread of its own when `cores` leaves room for one (never on one core). The first search to
// succeed gives the key, put into `rsa`; the other is stopped through its BN_GENCB callback.
// Returns 1 when either search succeeded; otherwise 0 with this thread's search's errors
// queued. A second search is made with the same RSA method as `rsa`.
int generateRsaKeyRaced(RsaHandle& rsa, int bits, const BIGNUM* exponent,
                        unsigned cores = std::thread::hardware_concurrency(),
                        KeySearchReport* report = nullptr);

}  // namespace tls1
