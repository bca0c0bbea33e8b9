// The one way a command of tls1-cert fails: a message for stderr and the exit status.
#pragma once

#include <stdexcept>
#include <string>

#include "printable_text.h"

namespace tls1 {
namespace tool {

// Exit statuses of tls1-cert; each command's help says which of them it gives.
enum ExitStatus : int {
    kSuccess = 0,
    // generation failed, a signature does not match, a certificate will not do (check), or this
    // host's identity cannot be found (host)
    kFailed = 1,
    kUsageError = 2,  // bad arguments, or a file that cannot be used
    // ensure: the pair is in place, but the command given to run after a change failed
    kChangeCommandFailed = 3,
    // trust refresh: the server presents another key than the trusted file's
    kKeyChanged = 4,
};

// A file name (or another argument) as messages show it: quoted, and on one line whatever it
// holds.
inline std::string quoted(const std::string& path) { return "'" + printable(path) + "'"; }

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
