// The commands only one platform's build has, after the common ones in the list
// (platform_commands_posix.cpp, platform_commands_win.cpp).
#pragma once

#include <vector>

#include "command.h"

namespace tls1 {
namespace tool {

std::vector<Command> platformCommands();

}  // namespace tool
}  // namespace tls1
