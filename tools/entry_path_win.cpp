#include "entry_path.h"

#include <windows.h>

#include "system_reason.h"
#include "tool_error.h"
#include "wide_text_win.h"

namespace tls1 {
namespace tool {
namespace {

std::string narrowText(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length, nullptr, nullptr);
    return result;
}

}  // namespace

// The full path the system makes of it ("peers\web.crt", "C:/peers/./web.crt" alike), in lower
// case: Windows names files without regard to case, and so does the entry.
EntryPath entryPathOf(const std::string& file) {
    const std::wstring given = wideText(file);
    const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD written =
        size == 0 ? 0 : GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (written == 0 || written >= size) {
        throw ToolError(
            "trusted certificate file " + quoted(file) + ": " + systemReason(GetLastError()),
            kUsageError);
    }
    full.resize(written);
    const std::size_t separator = full.find_last_of(L"\\/");
    const std::string base =
        narrowText(separator == std::wstring::npos ? full : full.substr(separator + 1));
    CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
    return {narrowText(full), base};
}

}  // namespace tool
}  // namespace tls1
