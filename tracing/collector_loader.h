// Finds the tracing collector named by the environment and the hooks it offers.
#pragma once

#include "tracing_collector.h"

namespace tls1 {
namespace tracing {

// Where the collector library lies, and which groups of hooks to take from it.
constexpr const char* kCollectorVariable = "TLS1_TRACING_COLLECTOR";
constexpr const char* kGroupsVariable = "TLS1_TRACING_GROUPS";

// The collector's entries; a null entry is a hook that does nothing.
struct HookTable {
    tls1_tracing_domain_created_fn domainCreated = nullptr;
    tls1_tracing_name_created_fn nameCreated = nullptr;
    tls1_tracing_task_begin_fn taskBegin = nullptr;
    tls1_tracing_task_end_fn taskEnd = nullptr;
};

// Loads the collector and takes the entries of the enabled groups. Without a collector, or
// when it cannot be loaded, every entry is null. The library stays loaded for the life of the
// process, since the table points into it.
HookTable loadCollector();

// Whether the group is named in the list (comma-separated, blanks around names ignored); an
// unset or empty list, or the name "all", enables every group.
bool groupEnabled(const char* groups, const char* group);

}  // namespace tracing
}  // namespace tls1
