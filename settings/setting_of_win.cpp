#include "setting_of.h"

#include <cstdlib>

namespace tls1 {
namespace settings {

// Windows has no set-user-ID programs. The wide environment holds every character of a value;
// the narrow one only those of the ANSI code page.
std::optional<SettingText> settingOf(const char* name) {
    const std::string narrowName(name);
    const std::wstring wideName(narrowName.begin(), narrowName.end());  // ASCII
    const wchar_t* const value = _wgetenv(wideName.c_str());
    if (value == nullptr || *value == L'\0') return std::nullopt;
    return SettingText(value);
}

}  // namespace settings
}  // namespace tls1
