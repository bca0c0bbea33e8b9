#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "change_command.h"

namespace tls1 {
namespace tool {

std::string runChangeCommand(const std::string& command, const Variables& variables) {
    // The command interpreter inherits the tool's own environment, which is set for it here;
    // the tool reads none of these variables itself.
    for (const auto& variable : variables) {
        if (_putenv_s(variable.first.c_str(), variable.second.c_str()) != 0) {
            return "could not be started: cannot set " + variable.first;
        }
    }
    errno = 0;
    const int status = std::system(command.c_str());
    if (status == -1) return "could not be started: " + std::string(std::strerror(errno));
    if (status == 0) return {};
    return "failed with status " + std::to_string(status);
}

}  // namespace tool
}  // namespace tls1
