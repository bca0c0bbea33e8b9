// The one way the components read a setting from the process's environment.
#pragma once

#include <optional>
#include <string>

namespace tls1 {
namespace settings {

// The text of the platform's environment and paths: bytes on POSIX, UTF-16 on Windows, so that a
// path set there reaches the call that opens it unchanged.
#if defined(_WIN32)
using SettingText = std::wstring;
#else
using SettingText = std::string;
#endif

// The value of the environment variable `name` (ASCII); nothing when it is unset or empty. On
// POSIX read with secure_getenv: a set-user-ID or set-group-ID program sees none, so its caller
// cannot choose what it loads or writes. On Windows read from the wide environment.
// docs/design.md lists every variable read through it.
std::optional<SettingText> settingOf(const char* name);

}  // namespace settings
}  // namespace tls1
