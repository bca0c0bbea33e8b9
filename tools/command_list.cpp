#include "command_list.h"

#include "platform_commands.h"

namespace tls1 {
namespace tool {

// Each made in its own file under commands/.
Command generateCommand();
Command showCommand();
Command checkCommand();
Command ensureCommand();
Command hostCommand();
Command signCommand();
Command verifyCommand();
Command trustCommand();
Command exportCommand();

std::vector<Command> allCommands() {
    std::vector<Command> commands{generateCommand(), showCommand(),  checkCommand(),
                                  ensureCommand(),   hostCommand(),  signCommand(),
                                  verifyCommand(),   trustCommand(), exportCommand()};
    for (Command& command : platformCommands()) commands.push_back(command);
    return commands;
}

}  // namespace tool
}  // namespace tls1
