// The generations that have been launched and have not ended yet, so that the process's exit
// can let them finish before OpenSSL is torn down.
#pragma once

namespace tls1 {

// Counts a generation from before its launch.
void generationLaunched();

// Ends the count of a generation whose task could not start, in the launcher.
void generationEnded() noexcept;

// Marks the calling thread as the one that runs a counted generation: an exit called on it
// (from an appender or a tracing collector the generation calls) does not wait for that one.
void generationStartsOnThisThread() noexcept;

// Ends the count of the calling thread's generation, and its mark, at the end of its task.
void generationEndsOnThisThread() noexcept;

// Blocks until no generation is counted but the calling thread's own.
void waitForRunningGenerations() noexcept;

// Around fork(): the count's lock is taken before and released after in both processes. The
// child starts with no generation but the forking thread's own: the other threads are not
// copied into it.
void holdCountForFork() noexcept;
void releaseCountInParent() noexcept;
void restartCountInChild() noexcept;

// Once per process, before the first launch, where the platform needs them: an exit handler
// that waits for running generations, registered after OpenSSL's own cleanup handler and so run
// before it, and the fork handlers above.
void followProcessExitAndFork();

}  // namespace tls1
