#include "collector_library.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

namespace tls1 {
namespace tracing {

const char* collectorEnvironment(const char* name) { return std::getenv(name); }

// Never called while a DLL loads: the hooks load the collector on the first task, not with
// the library, since LoadLibrary under the loader lock is forbidden.
void* openCollectorLibrary(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }

void* findCollectorEntry(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace tracing
}  // namespace tls1
