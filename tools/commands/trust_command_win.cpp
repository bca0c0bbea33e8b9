// trust on Windows: the Windows build has no TLS library and none of the stores' Debian tools.
#include <string>
#include <vector>

#include "command.h"

namespace tls1 {
namespace tool {
namespace {

CommandRun declare(CLI::App& command) {
    command.allow_extras();
    return [](LibraryLog&) -> ExitStatus {
        throw ToolError("trust is not in the Windows build of tls1-cert: run it on a Linux peer",
                        kUsageError);
    };
}

}  // namespace

Command trustCommand() {
    return {"trust",
            "A peer's side (Linux only): fetch the certificate a server presents, refresh it "
            "after a renewal over the same key, install it into the stores, remove it.",
            "tls1-cert trust fetch web.example.com web.crt",
            {{kUsageError, "always: trust is not in the Windows build"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
