// The race of up to four key searches: the key it gives, the stopping of the losers, the limit
// on the searches of the process and their giving way to another generation, and searches that
// fail beside one that succeeds. Smaller keys than the library's keep it fast; the race does
// not depend on the size.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include "generation/key_search_race.h"
#include "generation_checks.h"

namespace tls1 {
namespace {

using namespace std::chrono_literals;

void expectUsableKey(const RsaHandle& rsa, int bits) {
    ASSERT_NE(rsa, nullptr);
    EXPECT_EQ(RSA_bits(rsa.get()), bits);
    EXPECT_TRUE(BN_is_word(RSA_get0_e(rsa.get()), RSA_F4));
    EXPECT_EQ(RSA_check_key(rsa.get()), 1) << "not a consistent key pair";
}

// Waits up to ten seconds for the count of running searches; true when it was reached.
bool runningBecomes(unsigned searches) {
    for (auto waited = 0ms; waited < 10s; waited += 1ms) {
        if (KeySearchSlot::running() == searches) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(KeySearchRace, RacesOfUpToFourGiveOneGoodKeyAndTheLosersAreStopped) {
    const BignumHandle exponent = test::exponent65537();
    for (const unsigned searches : {2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << searches << " searches");
        int stopped = 0;
        // A loser is stopped at its next callback; only a finish within the same moment escapes.
        for (int round = 0; round < 3; ++round) {
            RsaHandle rsa(RSA_new());
            KeySearchReport report;
            ASSERT_EQ(generateRsaKeyRaced(rsa, 2048, exponent.get(), {64, searches}, &report), 1);
            expectUsableKey(rsa, 2048);
            EXPECT_EQ(report.searches, static_cast<int>(searches));
            EXPECT_EQ(report.yielded, 0);
            EXPECT_EQ(ERR_peek_error(), 0u) << "a stopped search left errors behind";
            EXPECT_EQ(KeySearchSlot::running(), 0u) << "a search outlived the race";
            stopped += report.loserStopped ? 1 : 0;
        }
        EXPECT_GE(stopped, 2);
    }
}

struct LimitCase {
    unsigned cpus;
    unsigned searches;        // asked for
    unsigned alreadyRunning;  // other generations' searches
    int ran;
};

TEST(KeySearchRace, FurtherSearchesOnlyWithinTheCpusAndNeverOnOne) {
    const BignumHandle exponent = test::exponent65537();
    // No CPU known counts as one; with the budget full the generation still has its own search.
    const std::vector<LimitCase> cases = {
        {0, 4, 0, 1},   {1, 4, 0, 1},  {2, 4, 0, 2},  {2, 4, 1, 1}, {3, 4, 0, 3},
        {4, 4, 0, 4},   {4, 4, 2, 2},  {4, 4, 3, 1},  {4, 4, 6, 1}, {15, 4, 0, 4},
        {15, 4, 12, 3}, {15, 2, 0, 2}, {15, 1, 0, 1}, {15, 9, 0, 4}};
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cpus << " CPUs, " << c.searches << " asked for, "
                                        << c.alreadyRunning << " running");
        std::vector<std::unique_ptr<KeySearchSlot>> others;
        for (unsigned i = 0; i < c.alreadyRunning; ++i) {
            others.push_back(std::make_unique<KeySearchSlot>());
        }
        RsaHandle rsa(RSA_new());
        KeySearchReport report;
        ASSERT_EQ(generateRsaKeyRaced(rsa, 1024, exponent.get(), {c.cpus, c.searches}, &report), 1);
        expectUsableKey(rsa, 1024);
        EXPECT_EQ(report.searches, c.ran);
        EXPECT_EQ(KeySearchSlot::running(), c.alreadyRunning);
    }
}

TEST(KeySearchRace, ConcurrentRacesEachGiveAGoodKeyAndReleaseTheirSlots) {
    // Room for every further search: four races of four searches at once.
    const BignumHandle exponent = test::exponent65537();
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            RsaHandle rsa(RSA_new());
            KeySearchReport report;
            if (generateRsaKeyRaced(rsa, 1024, exponent.get(), {64, 4}, &report) != 1 ||
                RSA_check_key(rsa.get()) != 1 || report.searches != 4) {
                ++failed;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(KeySearchSlot::running(), 0u);
}

// A real key into `rsa`, made through `callback` so that the race can stop it.
int generateInto(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* callback) {
    const RsaHandle made(RSA_new());
    if (RSA_generate_key_ex(made.get(), bits, e, callback) != 1) return 0;
    const BIGNUM *n, *pe, *d, *p, *q, *dp, *dq, *qi;
    RSA_get0_key(made.get(), &n, &pe, &d);
    RSA_get0_factors(made.get(), &p, &q);
    RSA_get0_crt_params(made.get(), &dp, &dq, &qi);
    RSA_set0_key(rsa, BN_dup(n), BN_dup(pe), BN_dup(d));
    RSA_set0_factors(rsa, BN_dup(p), BN_dup(q));
    RSA_set0_crt_params(rsa, BN_dup(dp), BN_dup(dq), BN_dup(qi));
    return 1;
}

using RsaMethodHandle = OpenSslHandle<RSA_METHOD, RSA_meth_free>;

RsaMethodHandle methodWithKeygen(int (*keygen)(RSA*, int, BIGNUM*, BN_GENCB*)) {
    RsaMethodHandle method(RSA_meth_dup(RSA_get_default_method()));
    if (method) RSA_meth_set_keygen(method.get(), keygen);
    return method;
}

// A key generation method that fails on the chosen threads and otherwise generates as usual.
enum class FailOn { callerThread, otherThreads, all };

struct FailingMethod {
    static FailOn s_failOn;
    static std::thread::id s_caller;

    static int keygen(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* callback) {
        const bool onCaller = std::this_thread::get_id() == s_caller;
        if (s_failOn == FailOn::all || (s_failOn == FailOn::callerThread) == onCaller) {
            ERR_raise(ERR_LIB_RSA, RSA_R_KEY_PRIME_NUM_INVALID);
            return 0;
        }
        return generateInto(rsa, bits, e, callback);
    }
};
FailOn FailingMethod::s_failOn = FailOn::all;
std::thread::id FailingMethod::s_caller;

struct FailureCase {
    FailOn failOn;
    int result;
    bool otherGaveKey;
};

TEST(KeySearchRace, FailingSearchesAreNoFailureWhileOneSucceedsAndAllFailAsOne) {
    const BignumHandle exponent = test::exponent65537();
    const RsaMethodHandle method = methodWithKeygen(FailingMethod::keygen);
    ASSERT_NE(method, nullptr);
    FailingMethod::s_caller = std::this_thread::get_id();

    for (const unsigned searches : {2u, 4u}) {
        for (const FailureCase& c :
             {FailureCase{FailOn::callerThread, 1, true},
              FailureCase{FailOn::otherThreads, 1, false}, FailureCase{FailOn::all, 0, false}}) {
            SCOPED_TRACE(testing::Message()
                         << searches << " searches, case " << static_cast<int>(c.failOn));
            FailingMethod::s_failOn = c.failOn;
            RsaHandle rsa(RSA_new());
            ASSERT_EQ(RSA_set_method(rsa.get(), method.get()), 1);
            KeySearchReport report;
            EXPECT_EQ(generateRsaKeyRaced(rsa, 1024, exponent.get(), {64, searches}, &report),
                      c.result);
            EXPECT_EQ(report.searches, static_cast<int>(searches));
            EXPECT_EQ(report.otherGaveKey, c.otherGaveKey);
            if (c.result == 1) {
                expectUsableKey(rsa, 1024);
                EXPECT_EQ(ERR_peek_error(), 0u) << "a failed search's errors surface later";
            } else {
                EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), RSA_R_KEY_PRIME_NUM_INVALID)
                    << "this thread's failure is what the caller sees";
                ERR_clear_error();
            }
            EXPECT_EQ(KeySearchSlot::running(), 0u);
        }
    }
}

// A search that goes on until its callback stops it; the caller's own search instead makes a
// real key once released.
struct HeldMethod {
    static std::thread::id s_caller;
    static std::atomic<bool> s_released;

    static int keygen(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* callback) {
        const bool onCaller = std::this_thread::get_id() == s_caller;
        while (BN_GENCB_call(callback, 0, 0) == 1) {
            if (onCaller && s_released.load()) return generateInto(rsa, bits, e, callback);
            std::this_thread::sleep_for(1ms);
        }
        ERR_raise(ERR_LIB_RSA, RSA_R_KEY_PRIME_NUM_INVALID);
        return 0;
    }
};
std::thread::id HeldMethod::s_caller;
std::atomic<bool> HeldMethod::s_released{false};

TEST(KeySearchRace, AFurtherSearchGivesItsCpuToAnotherGenerationsOwnSearch) {
    const BignumHandle exponent = test::exponent65537();
    const RsaMethodHandle method = methodWithKeygen(HeldMethod::keygen);
    ASSERT_NE(method, nullptr);
    HeldMethod::s_released = false;
    KeySearchReport report;
    int result = -1;
    RsaHandle rsa(RSA_new());
    ASSERT_EQ(RSA_set_method(rsa.get(), method.get()), 1);
    std::thread generation([&] {
        HeldMethod::s_caller = std::this_thread::get_id();
        result = generateRsaKeyRaced(rsa, 1024, exponent.get(), {3, 4}, &report);
    });
    const bool filled = runningBecomes(3);
    {
        // Another generation's own search: one search too many for three CPUs, until one of
        // the race's further searches gives way.
        const KeySearchSlot own;
        EXPECT_TRUE(filled) << "the race did not take the three CPUs";
        EXPECT_TRUE(runningBecomes(3)) << "no search gave way: " << KeySearchSlot::running();
        HeldMethod::s_released = true;
        generation.join();
    }
    EXPECT_EQ(result, 1);
    expectUsableKey(rsa, 1024);
    EXPECT_EQ(report.searches, 3);
    EXPECT_EQ(report.yielded, 1);
    EXPECT_FALSE(report.otherGaveKey);
    EXPECT_EQ(ERR_peek_error(), 0u);
    EXPECT_EQ(KeySearchSlot::running(), 0u);
}

}  // namespace
}  // namespace tls1
