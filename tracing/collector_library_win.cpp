#include "collector_library.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tls1 {
namespace tracing {

// Never called while a DLL loads: the hooks load the collector on the first task, not with
// the library, since LoadLibrary under the loader lock is forbidden. The wide call takes any
// path the environment holds.
void* openCollectorLibrary(const settings::SettingText& path) {
    return reinterpret_cast<void*>(LoadLibraryW(path.c_str()));
}

void* findCollectorEntry(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace tracing
}  // namespace tls1
