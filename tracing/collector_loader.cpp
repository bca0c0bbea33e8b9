/*
 * Turns two environment settings into a table of collector functions. loadCollector opens the
 * library and looks up its entries by name; whatever is not found stays null, so callers must test
 * a pointer before calling it. The creation entries are taken whatever the group list says, while
 * the task pair depends on it.
 */
#include "collector_loader.h"

#include <optional>
#include <string>
#include <type_traits>

#include "collector_library.h"
#include "setting_of.h"

namespace tls1 {
namespace tracing {
namespace {

template <typename Entry>
Entry entry(void* library, const char* name) {
    // Nothing checks the cast: Entry must be the type tracing_collector.h declares for that name.
    return reinterpret_cast<Entry>(findCollectorEntry(library, name));
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // For " tasks " first is 1 and the last non-blank is 5, giving length 5.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The groups' names are ASCII: any other character of the list becomes '?', part of no name.
std::string asciiOf(const settings::SettingText& text) {
    std::string ascii;
    for (const auto character : text) {
        const auto code =
            static_cast<std::make_unsigned_t<settings::SettingText::value_type>>(character);
        ascii += code > 0 && code < 0x80 ? static_cast<char>(code) : '?';
    }
    return ascii;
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
        // The match is exact and case-sensitive, so a list of only blanks or commas enables
        // nothing, unlike an empty one.
        if (name == group || name == "all") return true;
        start = comma + 1;
    }
    return false;
}

HookTable loadCollector() {
    HookTable table;
    const std::optional<settings::SettingText> path = settings::settingOf(kCollectorVariable);
    if (!path) return table;
    void* const library = openCollectorLibrary(*path);
    if (library == nullptr) return table;

    table.domainCreated =
        entry<tls1_tracing_domain_created_fn>(library, TLS1_TRACING_DOMAIN_CREATED);
    table.nameCreated = entry<tls1_tracing_name_created_fn>(library, TLS1_TRACING_NAME_CREATED);
    const std::optional<settings::SettingText> groups = settings::settingOf(kGroupsVariable);
    // The temporary string from asciiOf lives until the whole condition is evaluated, so its
    // c_str() stays valid during the call.
    if (groupEnabled(groups ? asciiOf(*groups).c_str() : nullptr, "tasks")) {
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
