// Hooks for an optional tracing collector (see tracing_collector.h and the README). Without a
// collector every hook does nothing. No hook throws.
#pragma once

#include <atomic>
#include <string>
#include <utility>

namespace tls1 {
namespace tracing {

// A tracing domain; it lives in the hooks' own list for the life of the process.
struct Domain {
    explicit Domain(std::string domainName) : name(std::move(domainName)) {}
    std::atomic<bool> enabled{false};  // set when the collector traces this domain
    const std::string name;
    void* collectorData = nullptr;  // the collector's own handle for the domain
};

// A task name; it lives in the hooks' own list for the life of the process.
struct NameHandle {
    explicit NameHandle(std::string text) : name(std::move(text)) {}
    const std::string name;
    void* collectorData = nullptr;
};

// An optional task identifier; the library passes none.
struct TaskId;

// Finds or makes the domain of that name in the hooks' list; null only for a null name or when
// it cannot be made. Before the collector is loaded this only records the domain; it is handed
// to the collector when that is loaded.
Domain* createDomain(const char* name) noexcept;

// Called as the process exits while tasks may still be under way on other threads: the hooks'
// state (domains, names, the collector's table) is not destroyed from then on.
void keepStateToTheEnd() noexcept;

// Finds or makes the name handle of that text, as createDomain does.
NameHandle* createNameHandle(const char* name) noexcept;

// Begin and end of a task in the domain, on the calling thread. The first begin loads the
// collector. Each does nothing unless the domain exists, its enabled flag is set and the
// collector offers the entry.
void taskBegin(const Domain* domain, const TaskId* id, const TaskId* parent,
               const NameHandle* name) noexcept;
void taskEnd(const Domain* domain) noexcept;

}  // namespace tracing
}  // namespace tls1
