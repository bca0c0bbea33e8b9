// Windows: UTF-8 text (the tool's narrow text, its manifest makes it so) as the wide text the
// system's W calls take.
#pragma once

#include <windows.h>

#include <string>

namespace tls1 {
namespace tool {

inline std::wstring wideText(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
    return result;
}

}  // namespace tool
}  // namespace tls1
