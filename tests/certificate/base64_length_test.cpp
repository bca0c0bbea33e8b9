// The length limit of the Base64 decoder. Text at the limit would take 2 GiB to build, too much
// for a test run, so the limit is checked where it is decided.
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "certificate/base64.h"

namespace tls1 {
namespace {

TEST(Base64Decoding, TakesTextBelow2To31Characters) {
    EXPECT_TRUE(fitsDecodingCount(0));
    EXPECT_TRUE(fitsDecodingCount(684));
    EXPECT_TRUE(fitsDecodingCount(2147483647u));
    EXPECT_FALSE(fitsDecodingCount(2147483648u));
    EXPECT_FALSE(fitsDecodingCount(4294967296u + 684u)) << "the count must not wrap to 684";
    EXPECT_FALSE(fitsDecodingCount(SIZE_MAX));
}

}  // namespace
}  // namespace tls1
