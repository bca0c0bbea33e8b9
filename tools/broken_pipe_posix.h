// The programs the tool starts get SIGPIPE as the tool itself was given it.
#pragma once

#include <spawn.h>

namespace tls1 {
namespace tool {

// Sets the attributes' default signals to SIGPIPE unless the tool was started with it ignored
// (as by nohup); returns the spawn flag that applies them, 0 when there is nothing to apply.
short restoreBrokenPipeSignal(posix_spawnattr_t& attributes);

}  // namespace tool
}  // namespace tls1
