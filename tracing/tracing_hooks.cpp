#include "tracing_hooks.h"

#include <list>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "collector_loader.h"

namespace tls1 {
namespace tracing {
namespace {

// A domain or a name handle made before the collector was loaded; one of them is set.
struct Made {
    Domain* domain = nullptr;
    NameHandle* name = nullptr;
};

void announce(const HookTable& table, Domain& domain) {
    if (table.domainCreated == nullptr) return;
    const bool traced = table.domainCreated(domain.name.c_str(), &domain.collectorData) != 0;
    // Released last: a task that sees the flag sees the collector's data.
    domain.enabled.store(traced, std::memory_order_release);
}

void announce(const HookTable& table, NameHandle& handle) {
    if (table.nameCreated == nullptr) return;
    handle.collectorData = table.nameCreated(handle.name.c_str());
}

// The hooks' state. Domains and names are only ever added, so handed-out pointers stay good.
// The collector is loaded on the first task, never while a library loads (Windows forbids
// loading a library then); what was made before is handed to it then, in the order it was made.
struct Hooks {
    std::mutex lock;  // the one process-wide lock: loading, and the lists
    HookTable table;
    std::atomic<const HookTable*> published{nullptr};  // the table once it is filled
    std::list<Domain> domains;
    std::list<NameHandle> names;
    std::vector<Made> madeBeforeLoading;

    // Called with the lock held.
    const HookTable* loaded() const { return published.load(std::memory_order_relaxed); }

    // Called with the lock held; loads the collector on first use.
    const HookTable& load() {
        if (loaded() == nullptr) {
            table = loadCollector();
            for (const Made& made : madeBeforeLoading) {
                if (made.domain != nullptr) announce(table, *made.domain);
                if (made.name != nullptr) announce(table, *made.name);
            }
            madeBeforeLoading.clear();
            madeBeforeLoading.shrink_to_fit();
            published.store(&table, std::memory_order_release);
        }
        return table;
    }

    void note(Domain& domain) { madeBeforeLoading.push_back(Made{&domain, nullptr}); }
    void note(NameHandle& handle) { madeBeforeLoading.push_back(Made{nullptr, &handle}); }
};

// Set once the process exits while tasks may be under way on other threads.
std::atomic<bool> g_keepState{false};

// The hooks' state in static storage: destroyed when the library is unloaded, but left in place
// once the process exits with tasks under way, as threads blocked in a collector's call (one
// that holds its own lock while another thread exits) still point into it.
class HooksStorage {
  public:
    HooksStorage() : m_hooks(::new (&m_storage) Hooks) {}
    ~HooksStorage() {
        if (!g_keepState.load(std::memory_order_acquire)) m_hooks->~Hooks();
    }
    HooksStorage(const HooksStorage&) = delete;
    HooksStorage& operator=(const HooksStorage&) = delete;

    Hooks& hooks() noexcept { return *m_hooks; }

  private:
    std::aligned_storage_t<sizeof(Hooks), alignof(Hooks)> m_storage;
    Hooks* m_hooks;
};

Hooks& hooks() {
    static HooksStorage storage;
    return storage.hooks();
}

// Finds the handle of that text, or makes it: handed to the collector at once when it is
// loaded, else noted for its loading.
template <typename Handle>
Handle* findOrMake(std::list<Handle> Hooks::*list, const char* name) noexcept {
    if (name == nullptr) return nullptr;
    try {
        Hooks& state = hooks();
        const std::lock_guard<std::mutex> lock(state.lock);
        std::list<Handle>& handles = state.*list;
        for (Handle& handle : handles) {
            if (handle.name == name) return &handle;
        }
        const HookTable* const table = state.loaded();
        // Room first, so that noting the handle below cannot fail once it is made.
        if (table == nullptr) state.madeBeforeLoading.reserve(state.madeBeforeLoading.size() + 1);
        Handle& handle = handles.emplace_back(name);
        if (table != nullptr) {
            announce(*table, handle);
        } else {
            state.note(handle);
        }
        return &handle;
    } catch (...) {
        // Tracing is optional: a handle that cannot be made leaves its tasks untraced.
        return nullptr;
    }
}

// The table, loading the collector on the first call.
const HookTable* loadedTable() noexcept {
    Hooks& state = hooks();
    if (const HookTable* const table = state.published.load(std::memory_order_acquire)) {
        return table;
    }
    try {
        const std::lock_guard<std::mutex> lock(state.lock);
        return &state.load();
    } catch (...) {
        return nullptr;  // a lock that cannot be taken: this task goes untraced
    }
}

// The table when the domain's tasks are traced, else null.
const HookTable* tracingTable(const Domain* domain) {
    if (domain == nullptr || !domain->enabled.load(std::memory_order_acquire)) return nullptr;
    return hooks().published.load(std::memory_order_acquire);
}

}  // namespace

void keepStateToTheEnd() noexcept { g_keepState.store(true, std::memory_order_release); }

Domain* createDomain(const char* name) noexcept { return findOrMake(&Hooks::domains, name); }

NameHandle* createNameHandle(const char* name) noexcept { return findOrMake(&Hooks::names, name); }

void taskBegin(const Domain* domain, const TaskId* id, const TaskId* parent,
               const NameHandle* name) noexcept {
    loadedTable();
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
