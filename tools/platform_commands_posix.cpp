#include "platform_commands.h"

namespace tls1 {
namespace tool {

std::vector<Command> platformCommands() { return {}; }

}  // namespace tool
}  // namespace tls1
