// The command ensure runs after it created or renewed a pair (--on-change), as a deploy hook:
// through the system's shell, with the tool's standard streams and environment and the pair's
// paths added to that environment, for at most a time limit.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace tls1 {
namespace tool {

using Variables = std::vector<std::pair<std::string, std::string>>;

// Runs the command and waits for it, at most LIMIT (zero: no limit). Past the limit the command
// and what it started are ended: on POSIX systems its process group is sent SIGTERM, then
// SIGKILL a few seconds later; on Windows its job is terminated. Empty when it ended with
// status 0; otherwise how it failed, as a message ends: "failed with status 3", "was ended by
// signal 9", "ran past its time limit of 5m and was ended", "could not be started: …".
std::string runChangeCommand(const std::string& command, const Variables& variables,
                             std::chrono::seconds limit);

// The words of the failure message for a command ended at its time limit.
std::string pastTimeLimit(std::chrono::seconds limit);

}  // namespace tool
}  // namespace tls1
