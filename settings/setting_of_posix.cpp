/*
 * Copies a variable's value out of the environment, so a later setenv cannot change the result.
 */
#include "setting_of.h"

#include <cstdlib>

namespace tls1 {
namespace settings {

std::optional<SettingText> settingOf(const char* name) {
    const char* const value = secure_getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return SettingText(value);
}

}  // namespace settings
}  // namespace tls1
