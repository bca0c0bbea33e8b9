// The command ensure runs after it created or renewed a pair (--on-change), as a deploy hook:
// through the system's shell, with the tool's standard streams and environment and the pair's
// paths added to that environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tls1 {
namespace tool {

using Variables = std::vector<std::pair<std::string, std::string>>;

// Runs the command and waits for it. Empty when it ended with status 0; otherwise how it failed,
// as a message ends: "failed with status 3", "was ended by signal 9", "could not be started: …".
std::string runChangeCommand(const std::string& command, const Variables& variables);

}  // namespace tool
}  // namespace tls1
