#include <unistd.h>

#include <cerrno>

#include "file_access.h"

namespace tls1 {
namespace tool {

int cannotMakeFilesIn(const std::string& directory) {
    // Writing and searching it, as making a file there takes.
    return access(directory.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool mayReadAndWrite(const std::string& path) { return access(path.c_str(), R_OK | W_OK) == 0; }

}  // namespace tool
}  // namespace tls1
