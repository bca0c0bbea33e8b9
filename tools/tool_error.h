// The one way a command of tls1-cert fails: a message for stderr and the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace tls1 {
namespace tool {

// Exit statuses of tls1-cert, the same for every command.
enum ExitStatus : int {
    kSuccess = 0,
    kFailed = 1,      // generation failed, or a signature does not match
    kUsageError = 2,  // bad arguments, or a file that cannot be used
};

// A file name as messages show it.
inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

class ToolError : public std::runtime_error {
  public:
    ToolError(const std::string& message, ExitStatus status)
        : std::runtime_error(message), m_status(status) {}
    ExitStatus status() const noexcept { return m_status; }

  private:
    ExitStatus m_status;
};

}  // namespace tool
}  // namespace tls1
