// isValid and remainingValidity against certificates with chosen notBefore and notAfter.
#include <cstdint>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

// Seconds in a day, the unit of the offsets and of the expected remainders.
constexpr long kDay = 86400;

// GeneralizedTime text for the given number of days from now.
std::string generalizedTimeInDays(int days) {
    // Given a null first argument, OpenSSL allocates the time object; the handle frees it.
    const OpenSslHandle<ASN1_GENERALIZEDTIME, ASN1_GENERALIZEDTIME_free> time(
        ASN1_GENERALIZEDTIME_adj(nullptr, std::time(nullptr), days, 0));
    if (!time) throw std::runtime_error("ASN1_GENERALIZEDTIME_adj");
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time.get())),
                       static_cast<std::size_t>(ASN1_STRING_length(time.get())));
}

struct ValidityCase {
    const char* name;
    // A function rather than ready options: each attempt calls it anew, so a time text computed
    // from the clock belongs to the same second as the rest.
    test::CertificateOptions (*options)();
    bool valid;
    std::int64_t remaining;
};

class Validity : public testing::TestWithParam<ValidityCase> {};

TEST_P(Validity, AnswersForTheCurrentSecond) {
    const ValidityCase& expected = GetParam();
    bool valid = false;
    std::int64_t remaining = 0;
    // The certificate's times and both answers must come from one second of the clock; a run
    // that straddles a second boundary is repeated.
    for (int attempt = 0;; ++attempt) {
        // Attempts 0 to 4 may run; a fifth repeat fails the test instead of looping forever.
        ASSERT_LT(attempt, 5);
        const std::time_t before = std::time(nullptr);
        const X509Handle made = test::makeCertificate(expected.options());
        const auto certificate = ICertificate::fromPublicKey(test::toPemText(made.get()));
        ASSERT_NE(certificate, nullptr);
        valid = certificate->isValid();
        remaining = certificate->remainingValidity().count();
        // Equal readings before and after mean that the certificate and both answers fell within
        // one second.
        if (std::time(nullptr) == before) break;
    }
    EXPECT_EQ(valid, expected.valid);
    EXPECT_EQ(remaining, expected.remaining);
}

// Offsets are seconds from now: validity(-60, 1) began a minute ago and ends in one second.
test::CertificateOptions validity(long notBefore, long notAfter) {
    test::CertificateOptions options;
    options.notBeforeOffset = notBefore;
    options.notAfterOffset = notAfter;
    return options;
}

// The first rows pin the bounds: notBefore counts as valid from its own second, while notAfter is
// already expired at its own, with 0 left. The remainder ignores notBefore, so a certificate not
// yet valid still has kDay, and one that ended yesterday has -86400.
INSTANTIATE_TEST_SUITE_P(
    Certificates, Validity,
    testing::Values(
        ValidityCase{"NotYetValidByOneSecond", [] { return validity(1, kDay); }, false, kDay},
        ValidityCase{"ValidFromThisSecond", [] { return validity(0, kDay); }, true, kDay},
        ValidityCase{"OneSecondLeft", [] { return validity(-60, 1); }, true, 1},
        ValidityCase{"NotAfterReached", [] { return validity(-60, 0); }, false, 0},
        ValidityCase{"ExpiredYesterday", [] { return validity(-2 * kDay, -kDay); }, false, -kDay},
        ValidityCase{"HundredYearsAheadInGeneralizedTime",
                     [] {
                         test::CertificateOptions options = validity(-60, 0);
                         // UTCTime's two-digit years stop at 2049, so this date needs
                         // GeneralizedTime. The remainder, 36525 * 86400 = 3155760000, exceeds a
                         // signed 32-bit integer, hence the 64-bit product.
                         options.notAfterText = generalizedTimeInDays(36525);
                         return options;
                     },
                     true, std::int64_t{36525} * kDay},
        // Times OpenSSL cannot read are never taken as reached or as lying ahead.
        ValidityCase{"UnreadableNotAfter",
                     [] {
                         test::CertificateOptions options = validity(-60, 0);
                         options.notAfterText = "garbage-time!";
                         return options;
                     },
                     false, 0},
        ValidityCase{"UnreadableNotBefore",
                     [] {
                         // Shaped like a GeneralizedTime, but its month is 13. notAfter stays
                         // readable, so the remainder is still kDay and validity alone is refused.
                         test::CertificateOptions options = validity(0, kDay);
                         options.notBeforeText = "20261399999999Z";
                         return options;
                     },
                     false, kDay}),
    [](const testing::TestParamInfo<ValidityCase>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tls1
