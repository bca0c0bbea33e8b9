#include "command_list.h"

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
    return {generateCommand(), showCommand(),   checkCommand(), ensureCommand(), hostCommand(),
            signCommand(),     verifyCommand(), trustCommand(), exportCommand()};
}

}  // namespace tool
}  // namespace tls1
