// The platform's part of finding the collector: its environment and its dynamic loader.
#pragma once

namespace tls1 {
namespace tracing {

// The variable's value, or null when it is unset. A set-user-ID program sees none, where the
// platform tells them apart, so it never loads a library its caller names.
const char* collectorEnvironment(const char* name);

// The library at that path, loaded for the life of the process; null when it cannot be loaded.
void* openCollectorLibrary(const char* path);

// The library's entry of that name, or null.
void* findCollectorEntry(void* library, const char* name);

}  // namespace tracing
}  // namespace tls1
