#include "platform_commands.h"

namespace tls1 {
namespace tool {

// Made in commands/install_windows_command_win.cpp.
Command installWindowsCommand();

std::vector<Command> platformCommands() { return {installWindowsCommand()}; }

}  // namespace tool
}  // namespace tls1
