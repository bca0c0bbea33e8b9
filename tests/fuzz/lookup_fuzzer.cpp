// lookup with any file contents. The same file is named as the private key file, so an input
// that holds a certificate and a key also reaches sign().
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "fuzz_support.h"

namespace {

boost::filesystem::path g_directory;

void removeDirectory() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(g_directory, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tls1::fuzz::silenceComponentLog();
    g_directory = boost::filesystem::temp_directory_path() /
                  boost::filesystem::unique_path("tls1-fuzz-lookup-%%%%-%%%%");
    boost::filesystem::create_directories(g_directory);
    std::atexit(removeDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const boost::filesystem::path file = g_directory / "input.pem";
    {
        std::FILE* const out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
        if (std::fclose(out) != 0) std::abort();
    }
    const auto certificate = tls1::ICertificate::lookup(file, file);
    if (!certificate) return 0;
    tls1::fuzz::exercise(*certificate);
    // Signing reads the file again as a key; what it signs is checked under the certificate.
    std::string signature;
    if (!tls1::fuzz::failsAsDocumented([&] { signature = certificate->sign("message"); })) {
        tls1::fuzz::failsAsDocumented([&] { certificate->verify("message", signature); });
    }
    return 0;
}
