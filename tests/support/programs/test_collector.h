// What the test collector saw, read by the tests through dlsym on the collector the hooks loaded.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace tls1 {
namespace test {

struct CollectorEvent {
    enum Kind { DomainCreated, NameCreated, TaskBegin, TaskEnd } kind;
    std::string domain;  // empty for a name
    std::string name;    // empty for a domain, and for a task without a name
    void* domainData;
    void* nameData;
    const void* id;
    const void* parentId;
    std::thread::id thread;
};

// Exported by the collector: copies every event so far, in the order they came.
using CollectorEventsFunction = void (*)(std::vector<CollectorEvent>* events);
constexpr const char* kCollectorEventsSymbol = "tls1_test_collector_events";

// Domains whose name begins with this the collector does not trace.
constexpr const char* kDeclinedPrefix = "declined.";

}  // namespace test
}  // namespace tls1
