/*
 * Gives Windows paths as UTF-8 through two conversion calls, and other paths unchanged.
 */
#include "openssl_file_name.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tls1 {

std::string openSslFileName(const boost::filesystem::path& path) {
#if defined(_WIN32)
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    const int wideLength = static_cast<int>(wide.size());
    // With no buffer this only measures. The terminator is outside wideLength, so it is not
    // counted.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &text[0], length, nullptr, nullptr);
    return text;
#else
    return path.string();
#endif
}

}  // namespace tls1
