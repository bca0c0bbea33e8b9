// The hooks on their own, with the test collector or without one; each suite runs in a process
// of its own under the environment CMakeLists.txt gives it.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "collector_events.h"
#include "tracing_hooks.h"

namespace tls1 {
namespace {

using test::CollectorEvent;
using tracing::createDomain;
using tracing::createNameHandle;

// Stand-ins for the identifiers a caller may pass; only their addresses matter.
const tracing::TaskId* taskId(int& storage) {
    return reinterpret_cast<const tracing::TaskId*>(&storage);
}

// Run first in its process. Handles made before the first task are only recorded; the first task
// loads the collector, which is then given them in the order they were made.
TEST(WithCollector, HandlesMadeBeforeTheFirstTaskReachTheCollectorWhenItLoads) {
    tracing::Domain* const traced = createDomain("test.found");
    tracing::NameHandle* const name = createNameHandle("task name");
    tracing::Domain* const declined = createDomain("declined.found");
    ASSERT_NE(traced, nullptr);
    ASSERT_NE(declined, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(createDomain("test.found"), traced);
    EXPECT_EQ(createNameHandle("task name"), name);
    EXPECT_FALSE(test::collectorLoaded());
    EXPECT_FALSE(traced->enabled);

    tracing::taskBegin(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(test::collectorLoaded());
    EXPECT_TRUE(traced->enabled);
    EXPECT_FALSE(declined->enabled);
    // Made after the loading: handed over at once, and only once.
    tracing::NameHandle* const other = createNameHandle("other name");
    EXPECT_NE(other, name);
    EXPECT_EQ(createNameHandle("other name"), other);
    EXPECT_EQ(createDomain("test.found"), traced);

    const auto events = test::collectorEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, CollectorEvent::DomainCreated);
    EXPECT_EQ(events[0].domain, "test.found");
    EXPECT_EQ(events[0].domainData, traced->collectorData);
    EXPECT_EQ(events[1].kind, CollectorEvent::NameCreated);
    EXPECT_EQ(events[1].name, "task name");
    EXPECT_EQ(events[1].nameData, name->collectorData);
    EXPECT_EQ(events[2].kind, CollectorEvent::DomainCreated);
    EXPECT_EQ(events[2].domain, "declined.found");
    EXPECT_EQ(events[3].kind, CollectorEvent::NameCreated);
    EXPECT_EQ(events[3].name, "other name");
    EXPECT_EQ(events[3].nameData, other->collectorData);
}

TEST(WithCollector, TasksReachTheCollectorWithItsOwnHandles) {
    tracing::Domain* const domain = createDomain("test.tasks");
    tracing::Domain* const declined = createDomain("declined.tasks");
    tracing::NameHandle* const name = createNameHandle("a task");
    int id = 0;
    int parent = 0;
    const std::size_t before = test::collectorEvents().size();

    tracing::taskBegin(domain, taskId(id), taskId(parent), name);
    tracing::taskBegin(domain, nullptr, nullptr, nullptr);
    tracing::taskEnd(domain);
    tracing::taskEnd(domain);
    // A declined domain, and no domain at all, reach nothing.
    tracing::taskBegin(declined, nullptr, nullptr, name);
    tracing::taskEnd(declined);
    tracing::taskBegin(nullptr, nullptr, nullptr, name);
    tracing::taskEnd(nullptr);

    const auto events = test::collectorEventsSince(before);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, CollectorEvent::TaskBegin);
    EXPECT_EQ(events[0].domain, "test.tasks");
    EXPECT_EQ(events[0].domainData, domain->collectorData);
    EXPECT_EQ(events[0].name, "a task");
    EXPECT_EQ(events[0].nameData, name->collectorData);
    EXPECT_EQ(events[0].id, &id);
    EXPECT_EQ(events[0].parentId, &parent);
    EXPECT_EQ(events[0].thread, std::this_thread::get_id());
    EXPECT_EQ(events[1].kind, CollectorEvent::TaskBegin);
    EXPECT_EQ(events[1].name, "");
    EXPECT_EQ(events[1].nameData, nullptr);
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(events[i].kind, CollectorEvent::TaskEnd);
        EXPECT_EQ(events[i].domainData, domain->collectorData);
    }
}

// Run first in its process: the threads race for the first task, and so for the loading.
TEST(FirstUse, ThreadsRacingForItLoadTheCollectorOnce) {
    constexpr int kThreads = 8;
    tracing::Domain* const domain = createDomain("test.raced");
    ASSERT_NE(domain, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([domain] {
            tracing::taskBegin(domain, nullptr, nullptr, nullptr);
            tracing::taskEnd(domain);
        });
    }
    for (auto& thread : threads) thread.join();
    const auto events = test::collectorEvents();
    ASSERT_EQ(events.size(), 1u + 2 * kThreads);
    EXPECT_EQ(events[0].kind, CollectorEvent::DomainCreated);
    EXPECT_EQ(events[0].domain, "test.raced");
}

// Groups that leave tasks out: domains and names are still made, but tasks reach nothing.
TEST(WithoutTaskGroup, TasksReachNothing) {
    tracing::Domain* const domain = createDomain("test.untasked");
    ASSERT_NE(domain, nullptr);
    tracing::taskBegin(domain, nullptr, nullptr, createNameHandle("a task"));
    tracing::taskEnd(domain);
    EXPECT_TRUE(domain->enabled);
    const auto events = test::collectorEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, CollectorEvent::DomainCreated);
    EXPECT_EQ(events[1].kind, CollectorEvent::NameCreated);
}

// No collector named, or one that cannot be loaded.
TEST(WithoutCollector, EveryHookDoesNothing) {
    // The handles live in the hooks' lists all the same, never traced.
    tracing::Domain* const domain = createDomain("test.none");
    ASSERT_NE(domain, nullptr);
    EXPECT_NE(createNameHandle("a task"), nullptr);
    tracing::taskBegin(domain, nullptr, nullptr, nullptr);
    tracing::taskEnd(domain);
    EXPECT_FALSE(domain->enabled);
    tracing::taskBegin(nullptr, nullptr, nullptr, nullptr);
    tracing::taskEnd(nullptr);
    // Even a domain that claims to be traced finds no entry to call.
    tracing::Domain stray("test.stray");
    stray.enabled = true;
    tracing::taskBegin(&stray, nullptr, nullptr, nullptr);
    tracing::taskEnd(&stray);
}

}  // namespace
}  // namespace tls1
