// The form of the fingerprint text, shared by the tests and the fuzz targets (header only, so the
// fuzz targets need none of the tests' libraries).
#pragma once

#include <cstddef>
#include <string>

namespace tls1 {
namespace test {

// True for 20 lower-case hex pairs joined by ':'.
inline bool hasFingerprintShape(const std::string& text) {
    if (text.size() != 59) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = i % 3 == 2 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!ok) return false;
    }
    return true;
}

}  // namespace test
}  // namespace tls1
