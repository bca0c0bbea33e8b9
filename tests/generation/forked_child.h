// A piece of a test run in a forked child, which must end by itself: the test fails, not
// hangs, when it does not.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

namespace tls1 {
namespace test {

// Runs `body` in a forked child that leaves with _exit(body()), an exception counting as 125.
// Answers the child's exit status; -1 when a signal ended it, or when it had not ended within
// `limit` and was killed with SIGKILL.
int exitStatusOfChild(const std::function<int()>& body,
                      std::chrono::seconds limit = std::chrono::seconds(120));

// Restricts the calling thread, and the threads it starts, to the given CPUs; false on failure.
bool runOnlyOn(const std::vector<int>& cpus);

// The CPUs the calling thread may run on now, in increasing order.
std::vector<int> allowedCpus();

}  // namespace test
}  // namespace tls1
