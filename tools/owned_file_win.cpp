#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>

#include "owned_file.h"

namespace tls1 {
namespace tool {

std::optional<OwnedFile> openIfRegularFile(const std::string& path) {
    // Opening a file on a disk never waits here; a device or a pipe is told by its descriptor.
    OwnedFile file = openFile(path, "rb");
    if (!file) return OwnedFile();
    struct _stat64 status;
    if (_fstat64(_fileno(file.get()), &status) == 0 && (status.st_mode & _S_IFREG) == 0) {
        return std::nullopt;
    }
    return file;
}

}  // namespace tool
}  // namespace tls1
