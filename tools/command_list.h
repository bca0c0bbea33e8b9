// Every command of tls1-cert, in the order the help lists them.
#pragma once

#include <vector>

#include "command.h"

namespace tls1 {
namespace tool {

std::vector<Command> allCommands();

}  // namespace tool
}  // namespace tls1
