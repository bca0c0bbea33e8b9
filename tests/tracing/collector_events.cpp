/*
 * Finds the collector that is already in the process by the path in TLS1_TRACING_COLLECTOR, looks
 * up its exported reader and lets that fill a vector. Looking never loads the collector, so a test
 * can ask at any time without disturbing what it measures.
 */
#include "collector_events.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace tls1 {
namespace test {

std::vector<CollectorEvent> collectorEvents() {
    std::vector<CollectorEvent> events;
    const char* path = std::getenv("TLS1_TRACING_COLLECTOR");
    // A missing variable fails the running test but still returns an empty list, so the caller
    // goes on.
    if (path == nullptr) {
        ADD_FAILURE() << "run under ctest, which names the collector";
        return events;
    }
    // Only the instance the hooks loaded is of interest; none is loaded here.
#if defined(_WIN32)
    const HMODULE collector = GetModuleHandleA(path);  // takes no reference
    if (collector == nullptr) return events;
    const auto read = reinterpret_cast<CollectorEventsFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(collector, kCollectorEventsSymbol)));
    if (read != nullptr) read(&events);
#else
    // RTLD_NOLOAD gives null unless the library is already loaded; if it is, the call adds a
    // reference, which has to be given back.
    void* const collector = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (collector == nullptr) return events;
    const auto read =
        reinterpret_cast<CollectorEventsFunction>(dlsym(collector, kCollectorEventsSymbol));
    if (read != nullptr) read(&events);
    dlclose(collector);  // only the reference RTLD_NOLOAD took
#endif
    return events;
}

#if defined(_WIN32)
bool collectorLoaded() {
    const char* path = std::getenv("TLS1_TRACING_COLLECTOR");
    return path != nullptr && GetModuleHandleA(path) != nullptr;
}
#else
bool collectorLoaded() {
    const char* path = std::getenv("TLS1_TRACING_COLLECTOR");
    if (path == nullptr) return false;
    void* const collector = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (collector == nullptr) return false;
    // Drops the reference the query took; the library stays loaded through the one its loader
    // holds.
    dlclose(collector);
    return true;
}
#endif

std::vector<CollectorEvent> collectorEventsSince(std::size_t from) {
    std::vector<CollectorEvent> events = collectorEvents();
    // The clamp keeps the range inside the vector: of 6 events, from = 4 leaves the last 2, and
    // from = 9 erases all 6 instead of running past the end.
    events.erase(events.begin(),
                 events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())));
    return events;
}

}  // namespace test
}  // namespace tls1
