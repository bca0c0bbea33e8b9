#include "collector_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace tls1 {
namespace tracing {

#if defined(__GLIBC__)
const char* collectorEnvironment(const char* name) { return secure_getenv(name); }
#else
const char* collectorEnvironment(const char* name) { return std::getenv(name); }
#endif

void* openCollectorLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* findCollectorEntry(void* library, const char* name) { return dlsym(library, name); }

}  // namespace tracing
}  // namespace tls1
