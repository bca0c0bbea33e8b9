// The generations that have been launched and have not ended yet, so that the process's exit
// can let them finish before OpenSSL is torn down.
#pragma once

namespace tls1 {

// Counts a generation from before its launch.
void generationLaunched();

// Ends the count of one generation: at the end of its task, or in the launcher when the task
// could not start.
void generationEnded() noexcept;

// Blocks until no generation is counted.
void waitForRunningGenerations() noexcept;

// Once per process, before the first launch: where the platform needs it, registers an exit
// handler that waits for running generations. It is registered after OpenSSL's own cleanup
// handler and so runs before it.
void waitForGenerationsAtExit();

}  // namespace tls1
