// An empty TLS1_TRACING_COLLECTOR names no collector. Taken as a path it would not fail to load:
// dlopen("") hands back the program itself, whose global scope holds whatever it has loaded,
// here the test collector.
#include <dlfcn.h>

#include <vector>

#include <gtest/gtest.h>

#include "test_collector.h"
#include "tracing_hooks.h"

namespace tls1 {
namespace {

using test::CollectorEvent;

TEST(EmptyCollectorSetting, LoadsNoCollector) {
    void* const collector = dlopen(TLS1_TEST_COLLECTOR, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(collector, nullptr) << dlerror();
    const auto read = reinterpret_cast<test::CollectorEventsFunction>(
        dlsym(collector, test::kCollectorEventsSymbol));
    ASSERT_NE(read, nullptr);

    tracing::Domain* const domain = tracing::createDomain("test.empty");
    ASSERT_NE(domain, nullptr);
    tracing::taskBegin(domain, nullptr, nullptr, tracing::createNameHandle("a task"));
    tracing::taskEnd(domain);
    EXPECT_FALSE(domain->enabled);
    std::vector<CollectorEvent> events;
    read(&events);
    EXPECT_TRUE(events.empty()) << events.size() << " calls reached the collector";
    dlclose(collector);
}

}  // namespace
}  // namespace tls1
