#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "standard_input.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

void readStandardInput(const ByteSink& take) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0) return;
        if (count < 0) {
            if (errno == EINTR) continue;
            throw ToolError(std::string("cannot read standard input: ") + std::strerror(errno),
                            kUsageError);
        }
        if (!take(buffer, static_cast<std::size_t>(count))) return;
    }
}

}  // namespace tool
}  // namespace tls1
