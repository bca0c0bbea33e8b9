#include <windows.h>

#include <stdexcept>

#include "boundary.h"
#include "utf8_text.h"

namespace tls1 {
namespace c_interface {
namespace {

std::wstring widened(const char* text) {
    if (text == nullptr) throw ArgumentError();
    if (*text == '\0') return std::wstring();
    // -1: the length counts the terminating NUL, which the string does not keep.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (size <= 0) throw ArgumentError();
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &wide[0], size) != size) {
        throw ArgumentError();
    }
    wide.resize(static_cast<std::size_t>(size) - 1);
    return wide;
}

}  // namespace

boost::filesystem::path pathFromUtf8(const char* text) {
    return boost::filesystem::path(widened(text));
}

std::string fileNameFromUtf8(const char* text) {
    const std::wstring wide = widened(text);
    // The library joins the narrow name to the folder through the path's own conversion; the
    // same conversion makes the narrow text here, and it must give the name back unchanged: a
    // character the code page lacks would otherwise become '?' or a look-alike, silently.
    std::string narrow;
    try {
        narrow = boost::filesystem::path(wide).string();
        if (boost::filesystem::path(narrow).wstring() == wide) return narrow;
    } catch (const std::runtime_error&) {
        // boost::system::system_error: the code page cannot hold the name at all
    }
    throw ArgumentError();
}

std::string utf8FromPath(const boost::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return std::string();
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) throw std::runtime_error("The path is no valid UTF-16 text.");
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                        &text[0], size, nullptr, nullptr);
    return text;
}

}  // namespace c_interface
}  // namespace tls1
