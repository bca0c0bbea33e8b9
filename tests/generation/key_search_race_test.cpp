// The race of two key searches: the key it gives, the stopping of the loser, the limit on the
// searches of the process, and a search that fails beside one that succeeds. Smaller keys than
// the library's keep it fast; the race does not depend on the size.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include "generation/key_search_race.h"

namespace tls1 {
namespace {

BignumHandle exponent65537() {
    BignumHandle exponent(BN_new());
    BN_set_word(exponent.get(), RSA_F4);
    return exponent;
}

void expectUsableKey(const RsaHandle& rsa, int bits) {
    ASSERT_NE(rsa, nullptr);
    EXPECT_EQ(RSA_bits(rsa.get()), bits);
    EXPECT_TRUE(BN_is_word(RSA_get0_e(rsa.get()), RSA_F4));
    EXPECT_EQ(RSA_check_key(rsa.get()), 1) << "not a consistent key pair";
}

TEST(KeySearchRace, TwoSearchesGiveOneGoodKeyAndTheLoserIsStopped) {
    const BignumHandle exponent = exponent65537();
    int stopped = 0;
    int fromSecond = 0;
    // The loser is stopped at its next callback; only a finish within the same moment escapes.
    for (int round = 0; round < 4; ++round) {
        RsaHandle rsa(RSA_new());
        KeySearchReport report;
        ASSERT_EQ(generateRsaKeyRaced(rsa, 2048, exponent.get(), 64, &report), 1);
        expectUsableKey(rsa, 2048);
        EXPECT_EQ(report.searches, 2);
        EXPECT_EQ(ERR_peek_error(), 0u) << "the stopped search left errors behind";
        EXPECT_EQ(KeySearchSlot::running(), 0u) << "a search outlived the race";
        stopped += report.loserStopped ? 1 : 0;
        fromSecond += report.secondGaveKey ? 1 : 0;
    }
    EXPECT_GE(stopped, 3);
    RecordProperty("second_search_gave_key", fromSecond);
}

struct LimitCase {
    unsigned cores;
    unsigned alreadyRunning;
    int searches;
};

TEST(KeySearchRace, SecondSearchOnlyWhileACoreIsLeftAndNeverOnOne) {
    const BignumHandle exponent = exponent65537();
    const std::vector<LimitCase> cases = {
        {0, 0, 1},  // core count unknown
        {1, 0, 1}, {2, 0, 2}, {2, 1, 1}, {4, 2, 2}, {4, 3, 1}, {4, 6, 1},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cores << " cores, " << c.alreadyRunning << " running");
        std::vector<std::unique_ptr<KeySearchSlot>> others;
        for (unsigned i = 0; i < c.alreadyRunning; ++i) {
            others.push_back(std::make_unique<KeySearchSlot>());
        }
        RsaHandle rsa(RSA_new());
        KeySearchReport report;
        ASSERT_EQ(generateRsaKeyRaced(rsa, 1024, exponent.get(), c.cores, &report), 1);
        expectUsableKey(rsa, 1024);
        EXPECT_EQ(report.searches, c.searches);
        EXPECT_EQ(KeySearchSlot::running(), c.alreadyRunning);
    }
}

TEST(KeySearchRace, ConcurrentRacesEachGiveAGoodKeyAndReleaseTheirSlots) {
    // Room for every second search: four races of two searches at once.
    constexpr unsigned kCores = 64;
    const BignumHandle exponent = exponent65537();
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            RsaHandle rsa(RSA_new());
            KeySearchReport report;
            if (generateRsaKeyRaced(rsa, 2048, exponent.get(), kCores, &report) != 1 ||
                RSA_check_key(rsa.get()) != 1 || report.searches != 2) {
                ++failed;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(KeySearchSlot::running(), 0u);
}

// A key generation method that fails on the chosen threads and otherwise generates as usual.
enum class FailOn { callerThread, secondThread, both };

struct FailingMethod {
    static FailOn s_failOn;
    static std::thread::id s_caller;

    static int keygen(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* callback) {
        const bool onCaller = std::this_thread::get_id() == s_caller;
        if (s_failOn == FailOn::both || (s_failOn == FailOn::callerThread) == onCaller) {
            ERR_raise(ERR_LIB_RSA, RSA_R_KEY_PRIME_NUM_INVALID);
            return 0;
        }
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
};
FailOn FailingMethod::s_failOn = FailOn::both;
std::thread::id FailingMethod::s_caller;

using RsaMethodHandle = OpenSslHandle<RSA_METHOD, RSA_meth_free>;

struct FailureCase {
    FailOn failOn;
    int result;
    bool secondGaveKey;
};

TEST(KeySearchRace, OneFailingSearchIsNoFailureAndTwoFailAsOne) {
    const BignumHandle exponent = exponent65537();
    const RsaMethodHandle method(RSA_meth_dup(RSA_get_default_method()));
    ASSERT_NE(method, nullptr);
    RSA_meth_set_keygen(method.get(), FailingMethod::keygen);
    FailingMethod::s_caller = std::this_thread::get_id();

    for (const FailureCase& c :
         {FailureCase{FailOn::callerThread, 1, true}, FailureCase{FailOn::secondThread, 1, false},
          FailureCase{FailOn::both, 0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.failOn));
        FailingMethod::s_failOn = c.failOn;
        RsaHandle rsa(RSA_new());
        ASSERT_EQ(RSA_set_method(rsa.get(), method.get()), 1);
        KeySearchReport report;
        EXPECT_EQ(generateRsaKeyRaced(rsa, 1024, exponent.get(), 64, &report), c.result);
        EXPECT_EQ(report.searches, 2);
        EXPECT_EQ(report.secondGaveKey, c.secondGaveKey);
        if (c.result == 1) {
            expectUsableKey(rsa, 1024);
            EXPECT_EQ(ERR_peek_error(), 0u) << "the failed search's errors surface later";
        } else {
            EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), RSA_R_KEY_PRIME_NUM_INVALID)
                << "this thread's failure is what the caller sees";
            ERR_clear_error();
        }
    }
}

}  // namespace
}  // namespace tls1
