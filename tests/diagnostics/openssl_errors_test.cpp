// The OpenSSL failure check: what it throws and the error queue it leaves behind.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include "tls1/errors/openssl_errors.h"

namespace tls1 {
namespace {

// Both ends are peeked because an entry with code 0 makes the oldest end read as empty: with code
// 0 and then an X509 error queued, ERR_peek_error gives 0 but ERR_peek_last_error does not.
bool queueIsEmpty() { return ERR_peek_error() == 0 && ERR_peek_last_error() == 0; }

class FailureCheck : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // The queue belongs to the thread and outlives a test, so leftovers go first.
        ERR_clear_error();
        // An entry left by the step that failed, as OpenSSL queues one.
        ERR_put_error(ERR_LIB_X509, 0, X509_R_CERT_ALREADY_IN_HASH_TABLE, __FILE__, __LINE__);
    }
};

// The entry from SetUp is queued for result 1 too, so success must also clear it. Result 2 shows
// that a positive value other than 1 counts as failure.
TEST_P(FailureCheck, ReturnsOnlyForOneAndEmptiesTheQueue) {
    const int result = GetParam();
    if (result == 1) {
        EXPECT_NO_THROW(errors::assertNoOpenSslErrors(result, "Failed to set exponent"));
    } else {
        try {
            errors::assertNoOpenSslErrors(result, "Failed to set exponent");
            ADD_FAILURE() << "returned for result " << result;
        } catch (const std::runtime_error& error) {
            // rfind from position 0 matches only a prefix, so more text may follow the message.
            EXPECT_EQ(std::string(error.what()).rfind("Failed to set exponent", 0), 0u)
                << error.what();
            // OpenSSL's own account of the failure travels with it.
            const auto* failure = dynamic_cast<const errors::OpenSslError*>(&error);
            ASSERT_NE(failure, nullptr);
            EXPECT_NE(failure->reason().find("cert already in hash table"), std::string::npos)
                << failure->reason();
        }
    }
    EXPECT_TRUE(queueIsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Results, FailureCheck, testing::Values(1, 0, -1, 2),
                         [](const testing::TestParamInfo<int>& testCase) {
                             // GoogleTest names may not hold a minus sign, so -1 becomes Minus1.
                             return testCase.param < 0 ? "Minus" + std::to_string(-testCase.param)
                                                       : std::to_string(testCase.param);
                         });

// The entry without code goes in first: draining with ERR_get_error until it returns 0 would stop
// there and leave the X509 entry behind.
TEST(FailureCheckQueue, IsEmptiedPastAnEntryWithoutCode) {
    ERR_put_error(0, 0, 0, __FILE__, __LINE__);
    ERR_put_error(ERR_LIB_X509, 0, X509_R_CERT_ALREADY_IN_HASH_TABLE, __FILE__, __LINE__);
    EXPECT_THROW(errors::assertNoOpenSslErrors(0, "Failed to add message."), std::runtime_error);
    EXPECT_TRUE(queueIsEmpty());
}

}  // namespace
}  // namespace tls1
