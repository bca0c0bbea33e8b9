// fromPublicKey with any bytes as PEM text.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tls1::fuzz::silenceComponentLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto certificate = tls1::ICertificate::fromPublicKey(text);
    if (certificate) tls1::fuzz::exercise(*certificate);
    return 0;
}
