// A tracing collector for the tests: it records every call, and traces every domain but those
// whose name begins with the declined prefix.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "test_collector.h"
#include "tracing_collector.h"

namespace {

using tls1::test::CollectorEvent;

// Guards both g_events and g_handles. It is not recursive, so record and newHandle each take it
// for themselves and neither may be called with it held.
std::mutex g_mutex;
std::vector<CollectorEvent> g_events;
// A deque keeps its elements in place when it grows at the end, so handles given out earlier stay
// valid; nothing is ever removed, so none repeats.
std::deque<int> g_handles;  // distinct addresses handed out as the collector's own data

void record(CollectorEvent event) {
    // Taken on the calling thread, which is why the callers leave this last field empty.
    event.thread = std::this_thread::get_id();
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back(std::move(event));
}

void* newHandle() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_handles.push_back(0);
    return &g_handles.back();
}

}  // namespace

extern "C" {

TLS1_TRACING_COLLECTOR_EXPORT int tls1_tracing_domain_created(const char* domain,
                                                              void** domainData) {
    *domainData = newHandle();
    record({CollectorEvent::DomainCreated, domain, {}, *domainData, nullptr, nullptr, nullptr, {}});
    // The search is pinned to position 0: "declined.a" gives 0 and is refused, "a.declined." gives
    // npos and is traced. A refused domain has still been recorded and given a handle.
    return std::string(domain).rfind(tls1::test::kDeclinedPrefix, 0) == 0 ? 0 : 1;
}

TLS1_TRACING_COLLECTOR_EXPORT void* tls1_tracing_name_created(const char* name) {
    void* const data = newHandle();
    record({CollectorEvent::NameCreated, {}, name, nullptr, data, nullptr, nullptr, {}});
    return data;
}

TLS1_TRACING_COLLECTOR_EXPORT void tls1_tracing_task_begin(const char* domain, void* domainData,
                                                           const void* id, const void* parentId,
                                                           const char* name, void* nameData) {
    // A null name must become "" here, since a std::string cannot be built from a null pointer.
    record({CollectorEvent::TaskBegin,
            domain,
            name == nullptr ? "" : name,
            domainData,
            nameData,
            id,
            parentId,
            {}});
}

TLS1_TRACING_COLLECTOR_EXPORT void tls1_tracing_task_end(const char* domain, void* domainData) {
    record({CollectorEvent::TaskEnd, domain, {}, domainData, nullptr, nullptr, nullptr, {}});
}

TLS1_TRACING_COLLECTOR_EXPORT void tls1_test_collector_events(std::vector<CollectorEvent>* events) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    *events = g_events;
}

}  // extern "C"
