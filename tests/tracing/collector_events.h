// The test collector's record, as the tests read it from the collector the hooks loaded.
#pragma once

#include <cstddef>
#include <vector>

#include "test_collector.h"

namespace tls1 {
namespace test {

// Every event the collector saw; none before the hooks have loaded it.
std::vector<CollectorEvent> collectorEvents();

// Whether the hooks have loaded the collector (the tests never load it themselves).
bool collectorLoaded();

// The events after the first `from` of them.
std::vector<CollectorEvent> collectorEventsSince(std::size_t from);

}  // namespace test
}  // namespace tls1
