#include "tracing_hooks.h"

#include <list>
#include <mutex>

#include "collector_loader.h"

namespace tls1 {
namespace tracing {
namespace {

// The hooks' state. Domains and names are only ever added, so handed-out pointers stay good.
struct Hooks {
    std::mutex lock;  // the one process-wide lock: loading, and the two lists
    HookTable table;
    std::atomic<const HookTable*> published{nullptr};  // the table once it is filled
    std::list<Domain> domains;
    std::list<NameHandle> names;

    // Called with the lock held; loads the collector on first use.
    const HookTable& loadedTable() {
        if (published.load(std::memory_order_relaxed) == nullptr) {
            table = loadCollector();
            published.store(&table, std::memory_order_release);
        }
        return table;
    }
};

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

// Finds the handle of that text, or makes it and lets `announce` hand it to the collector's
// entry; null when the collector offers no such entry.
template <typename Handle, typename Entry, typename Announce>
Handle* findOrMake(std::list<Handle> Hooks::*list, Entry HookTable::*entry, const char* name,
                   Announce announce) noexcept {
    if (name == nullptr) return nullptr;
    try {
        Hooks& state = hooks();
        const std::lock_guard<std::mutex> lock(state.lock);
        const Entry created = state.loadedTable().*entry;
        if (created == nullptr) return nullptr;
        std::list<Handle>& handles = state.*list;
        for (Handle& handle : handles) {
            if (handle.name == name) return &handle;
        }
        Handle& handle = handles.emplace_back(name);
        announce(created, handle);
        return &handle;
    } catch (...) {
        // Tracing is optional: a handle that cannot be made leaves its tasks untraced.
        return nullptr;
    }
}

}  // namespace

Domain* createDomain(const char* name) noexcept {
    return findOrMake(&Hooks::domains, &HookTable::domainCreated, name,
                      [](tls1_tracing_domain_created_fn created, Domain& domain) {
                          const bool traced =
                              created(domain.name.c_str(), &domain.collectorData) != 0;
                          // Released last: a task that sees the flag sees the collector's data.
                          domain.enabled.store(traced, std::memory_order_release);
                      });
}

NameHandle* createNameHandle(const char* name) noexcept {
    return findOrMake(&Hooks::names, &HookTable::nameCreated, name,
                      [](tls1_tracing_name_created_fn created, NameHandle& handle) {
                          handle.collectorData = created(handle.name.c_str());
                      });
}

namespace {

// The table when the domain's tasks are traced, else null.
const HookTable* tracingTable(const Domain* domain) {
    if (domain == nullptr || !domain->enabled.load(std::memory_order_acquire)) return nullptr;
    return hooks().published.load(std::memory_order_acquire);
}

}  // namespace

void taskBegin(const Domain* domain, const TaskId* id, const TaskId* parent,
               const NameHandle* name) noexcept {
    const HookTable* const table = tracingTable(domain);
    if (table == nullptr || table->taskBegin == nullptr) return;
    table->taskBegin(domain->name.c_str(), domain->collectorData, id, parent,
                     name == nullptr ? nullptr : name->name.c_str(),
                     name == nullptr ? nullptr : name->collectorData);
}

void taskEnd(const Domain* domain) noexcept {
    const HookTable* const table = tracingTable(domain);
    if (table == nullptr || table->taskEnd == nullptr) return;
    table->taskEnd(domain->name.c_str(), domain->collectorData);
}

}  // namespace tracing
}  // namespace tls1
