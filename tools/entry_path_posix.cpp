#include "entry_path.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tool_error.h"

namespace tls1 {
namespace tool {

// The directory through its links, then the base name: the same file named from anywhere
// ("peers/web.crt", "./peers/../peers/web.crt") is one path. The file itself is not followed:
// a link the administrator keeps stays the name, whatever it leads to.
EntryPath entryPathOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(directory.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        throw ToolError("trusted certificate file " + quoted(file) + ": " + std::strerror(errno),
                        kUsageError);
    }
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string prefix = resolved.get();
    return {prefix == "/" ? "/" + base : prefix + "/" + base, base};
}

}  // namespace tool
}  // namespace tls1
