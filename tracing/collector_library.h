// The platform's part of finding the collector: its dynamic loader.
#pragma once

#include "setting_of.h"

namespace tls1 {
namespace tracing {

// The library at that path, loaded for the life of the process; null when it cannot be loaded.
void* openCollectorLibrary(const settings::SettingText& path);

// The library's entry of that name, or null.
void* findCollectorEntry(void* library, const char* name);

}  // namespace tracing
}  // namespace tls1
