// The generations that have been launched and have not ended yet, so that the process's exit
// can let them finish their work before OpenSSL is torn down; and the calls a generation makes
// out of the library (its log lines, its tracing calls), which that exit does not wait for.
// The states and handlers together: docs/internals.md, "Exit and fork".
#pragma once

#include <chrono>

namespace tls1 {

// How long an exit waits for generations that are only calling out of the library, each time
// none is left at work.
constexpr std::chrono::seconds kCallOutGrace{1};

// Counts a generation at work from before its launch.
void generationLaunched();

// Ends the count of a generation whose task could not start, in the launcher.
void generationEnded() noexcept;

// Marks the calling thread as the one that runs a counted generation.
void generationStartsOnThisThread() noexcept;

// Ends the count of the calling thread's generation, and its mark, at the end of its task.
void generationEndsOnThisThread() noexcept;

// True on a generation's thread once a call out of the library came back after the process's
// exit had stopped waiting: OpenSSL and the library's objects may be gone, so the generation
// stops at once, with no further call of OpenSSL and no further call out.
bool generationAbandoned() noexcept;

// A call out of the library made on a generation's thread (a log line, a tracing call), as a
// scope: while it lasts the generation is not at work, so an exit does not wait for it, as the
// call may wait for a lock that the exiting thread holds (an appender that calls exit() holds
// log4cplus' lock of it). Elsewhere it does nothing. Where the generation is abandoned the call
// is not to be made.
class CallOut {
  public:
    CallOut() noexcept;
    ~CallOut();
    CallOut(const CallOut&) = delete;
    CallOut& operator=(const CallOut&) = delete;

    // Whether the call may be made: false once the generation is abandoned.
    bool allowed() const noexcept { return !m_skipped; }

  private:
    bool m_marked = false;
    bool m_skipped = false;
    // Begun once the exit had stopped waiting: a generation asked for by a later exit handler,
    // which that handler waits for itself.
    bool m_afterExit = false;
};

// The process's exit: blocks until no generation is at work but the calling thread's own, and
// none calls out of the library, or the calls out have not come back within kCallOutGrace
// while none was at work; then lets OpenSSL go. A generation that comes back from a call out
// afterwards is abandoned. So an exit waits for the work of the running generations (their key
// searches and their files), not for anything the exiting thread may hold.
void waitForRunningGenerations() noexcept;

// Makes the count, which must outlive the exit handler that waits on it (it is never destroyed).
void makeGenerationCount();

// Around fork(): the count's lock is taken before and released after in both processes. The
// child starts with no generation at work or calling out but the forking thread's own: the
// other threads are not copied into it.
void holdCountForFork() noexcept;
void releaseCountInParent() noexcept;
void restartCountInChild() noexcept;

}  // namespace tls1
