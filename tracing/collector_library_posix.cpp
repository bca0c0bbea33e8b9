/*
 * Loads the collector through dlopen, binding every function at once, so an unresolved one fails
 * there, not mid-task.
 */
#include "collector_library.h"

#include <dlfcn.h>

namespace tls1 {
namespace tracing {

void* openCollectorLibrary(const settings::SettingText& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* findCollectorEntry(void* library, const char* name) { return dlsym(library, name); }

}  // namespace tracing
}  // namespace tls1
