// RSA key generation as a race of independent prime searches: the time one search takes
// varies widely with its random start, so the first of several to finish is found much sooner.
#pragma once

#include <openssl/bn.h>

#include "generation/key_search_limits.h"
#include "generation/key_search_slot.h"
#include "openssl_handles.h"

namespace tls1 {

// How a race went, for the tests.
struct KeySearchReport {
    int searches = 0;           // the searches that ran: the caller's and those it started
    bool loserStopped = false;  // a search that did not give the key was stopped early
    bool otherGaveKey = false;  // the key came from a search on a thread of its own
    int yielded = 0;            // searches stopped to give their CPU to another generation
};

// RSA_generate_key_ex(rsa, bits, exponent) on this thread, raced against up to
// `limits.searches` - 1 more searches, each on a thread of its own (named tls1-keysearch1 to
// tls1-keysearch3, at the lowest priority, so that they use only spare CPU time), as long as the
// process's running searches stay within `limits.cpus`: one CPU runs this thread's search alone.
// The first search to succeed gives the key, put into `rsa`; the others are stopped through their
// BN_GENCB callbacks and joined before the call returns. A further search also stops, giving back
// its CPU, when another generation's own search has taken the process beyond its CPUs. Returns 1
// when any search succeeded; otherwise 0 with this thread's search's errors queued. Further
// searches are made with the same RSA method as `rsa`; one whose thread cannot start is no failure.
int generateRsaKeyRaced(RsaHandle& rsa, int bits, const BIGNUM* exponent,
                        const KeySearchLimits& limits = keySearchLimits(),
                        KeySearchReport* report = nullptr);

}  // namespace tls1
