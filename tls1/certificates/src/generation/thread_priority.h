// The scheduling priority of a thread the library starts for work that only spare CPU time
// should do.
#pragma once

namespace tls1 {

// Puts the calling thread at the lowest priority that needs no privilege (nice 19 on Linux,
// THREAD_PRIORITY_LOWEST on Windows), so that it runs on CPUs no other work wants and gives way
// to every thread at the usual priority, this process's and others'. A failure is ignored.
void lowerThisThreadsPriority() noexcept;

}  // namespace tls1
