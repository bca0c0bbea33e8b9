// Each generation is announced to the collector: one task begun and ended on its thread, in the
// library's domain, under its task name.
#include <gtest/gtest.h>

#include "collector_events.h"
#include "log_capture.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

using test::CollectorEvent;

constexpr const char* kDomain = "com.quarn.analyzers.tls";
constexpr const char* kTaskName = "Generate TLS certificate";

class TracedGeneration : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_loadedBeforeAnyTask = test::collectorLoaded(); }

    // The handles the library made while it loaded, handed to the collector when the first
    // task loaded it: the name first, then the domain.
    static void takeHandles(const std::vector<CollectorEvent>& events) {
        ASSERT_GE(events.size(), 2u);
        ASSERT_EQ(events[0].kind, CollectorEvent::NameCreated);
        ASSERT_EQ(events[0].name, kTaskName);
        ASSERT_EQ(events[1].kind, CollectorEvent::DomainCreated);
        ASSERT_EQ(events[1].domain, kDomain);
        s_nameData = events[0].nameData;
        s_domainData = events[1].domainData;
    }

    // Exactly one task begun then ended, on one thread, with the library's handles.
    static void expectOneTracedTask(const std::vector<CollectorEvent>& events) {
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, CollectorEvent::TaskBegin);
        EXPECT_EQ(events[0].domain, kDomain);
        EXPECT_EQ(events[0].domainData, s_domainData);
        EXPECT_EQ(events[0].name, kTaskName);
        EXPECT_EQ(events[0].nameData, s_nameData);
        EXPECT_EQ(events[0].id, nullptr);
        EXPECT_EQ(events[0].parentId, nullptr);
        EXPECT_EQ(events[1].kind, CollectorEvent::TaskEnd);
        EXPECT_EQ(events[1].domain, kDomain);
        EXPECT_EQ(events[1].domainData, s_domainData);
        EXPECT_EQ(events[1].thread, events[0].thread);
    }

    static bool s_loadedBeforeAnyTask;
    static void* s_nameData;
    static void* s_domainData;
};

bool TracedGeneration::s_loadedBeforeAnyTask = true;
void* TracedGeneration::s_nameData = nullptr;
void* TracedGeneration::s_domainData = nullptr;

// Run first in its process. Loading the library, which makes its tracing handles, loads no
// collector (on Windows that would be LoadLibrary under the loader lock); the first task does.
TEST_F(TracedGeneration, FirstTaskLoadsTheCollectorAndBeginsAndEndsOneTask) {
    EXPECT_FALSE(s_loadedBeforeAnyTask);
    const test::TemporaryDirectory directory;
    const auto certificate = ICertificate::generate("traced", directory.path()).get();
    ASSERT_NE(certificate, nullptr);
    const auto events = test::collectorEvents();
    takeHandles(events);
    // Ended before the future was ready.
    expectOneTracedTask(test::collectorEventsSince(2));
}

TEST_F(TracedGeneration, FailureBeginsAndEndsOneTask) {
    const test::TemporaryDirectory directory;
    const test::LogCapture capture;
    const std::size_t before = test::collectorEvents().size();
    EXPECT_EQ(ICertificate::generate("traced", directory / "missing").get(), nullptr);
    EXPECT_EQ(capture.lines().size(), 1u);
    expectOneTracedTask(test::collectorEventsSince(before));
}

}  // namespace
}  // namespace tls1
