#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "standard_input.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

void readStandardInput(const ByteSink& take) {
    // The message is signed byte for byte: no line end translation.
    _setmode(0, _O_BINARY);
    char buffer[65536];
    for (;;) {
        const int count = _read(0, buffer, sizeof buffer);
        if (count == 0) return;
        if (count < 0) {
            throw ToolError(std::string("cannot read standard input: ") + std::strerror(errno),
                            kUsageError);
        }
        if (!take(buffer, static_cast<std::size_t>(count))) return;
    }
}

}  // namespace tool
}  // namespace tls1
