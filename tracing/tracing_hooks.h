// Hooks for an optional tracing collector. Without a collector every hook does nothing.
#pragma once

#include <atomic>

namespace tls1 {
namespace tracing {

// A tracing domain; it lives in the hooks' own list for the life of the process.
struct Domain {
    std::atomic<int> enabled{0};  // set by the hooks when the collector traces this domain
    const char* name = nullptr;
    Domain* next = nullptr;
    void* collectorData = nullptr;  // the collector's own handle for the domain
};

// A task name; it lives in the hooks' own list for the life of the process.
struct NameHandle {
    const char* name = nullptr;
    NameHandle* next = nullptr;
    void* collectorData = nullptr;
};

// An optional task identifier; the library passes none.
struct TaskId;

// Finds or makes the domain of that name; null when the hooks offer no domains.
Domain* createDomain(const char* name);

// Finds or makes the name handle of that text; null when the hooks offer no names.
NameHandle* createNameHandle(const char* name);

// Begin and end of a task in the domain. Each does nothing unless the domain exists, its
// enabled flag is set and the collector offers the entry.
void taskBegin(const Domain* domain, const TaskId* id, const TaskId* parent,
               const NameHandle* name);
void taskEnd(const Domain* domain);

}  // namespace tracing
}  // namespace tls1
