/*
 * Links against the library and checks that empty text gives null, not an exception.
 */
#include <gtest/gtest.h>

#include "tls1/certificate.h"

TEST(Smoke, EmptyTextGivesNoCertificate) {
    EXPECT_EQ(tls1::ICertificate::fromPublicKey(""), nullptr);
}
