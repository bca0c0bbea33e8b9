#include "collector_loader.h"

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tls1 {
namespace tracing {
namespace {

const char* environment(const char* name) {
#if defined(__GLIBC__)
    // A set-user-ID program must not load a library its caller names.
    return secure_getenv(name);
#else
    return std::getenv(name);
#endif
}

#if defined(_WIN32)
using Library = HMODULE;
Library openLibrary(const char* path) { return LoadLibraryA(path); }
void* findEntry(Library library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}
#else
using Library = void*;
Library openLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* findEntry(Library library, const char* name) { return dlsym(library, name); }
#endif

template <typename Entry>
Entry entry(Library library, const char* name) {
    return reinterpret_cast<Entry>(findEntry(library, name));
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool groupEnabled(const char* groups, const char* group) {
    if (groups == nullptr || *groups == '\0') return true;
    const std::string list(groups);
    std::string::size_type start = 0;
    while (start <= list.size()) {
        auto comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string name = trimmed(list.substr(start, comma - start));
        if (name == group || name == "all") return true;
        start = comma + 1;
    }
    return false;
}

HookTable loadCollector() {
    HookTable table;
    const char* path = environment(kCollectorVariable);
    if (path == nullptr || *path == '\0') return table;
    const Library library = openLibrary(path);
    if (library == nullptr) return table;

    table.domainCreated =
        entry<tls1_tracing_domain_created_fn>(library, TLS1_TRACING_DOMAIN_CREATED);
    table.nameCreated = entry<tls1_tracing_name_created_fn>(library, TLS1_TRACING_NAME_CREATED);
    const char* groups = environment(kGroupsVariable);
    if (groupEnabled(groups, "tasks")) {
        const auto begin = entry<tls1_tracing_task_begin_fn>(library, TLS1_TRACING_TASK_BEGIN);
        const auto end = entry<tls1_tracing_task_end_fn>(library, TLS1_TRACING_TASK_END);
        // A task that begins must be able to end.
        if (begin != nullptr && end != nullptr) {
            table.taskBegin = begin;
            table.taskEnd = end;
        }
    }
    return table;
}

}  // namespace tracing
}  // namespace tls1
