// What the key search race needs of the platform for a further search's thread. The platform's
// part of forgetting the searches in a forked child (forgetKeySearchesInForkedChildren, in
// key_search_slot.h) is in the same files, key_search_platform_posix.cpp and _win.cpp.
#pragma once

namespace tls1 {

// Names the calling thread, as debuggers and process listings show it (at most 15 characters
// are kept); a failure is ignored.
void nameThisThread(const char* name) noexcept;

// Puts the calling thread at the lowest priority that needs no privilege (nice 19 on Linux,
// THREAD_PRIORITY_LOWEST on Windows), so that it runs on CPUs no other work wants and gives way
// to every thread at the usual priority, this process's and others'. A failure is ignored.
void lowerThisThreadsPriority() noexcept;

}  // namespace tls1
