#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "owned_file.h"

namespace tls1 {
namespace tool {

std::optional<OwnedFile> openIfRegularFile(const std::string& path) {
    // Non-blocking, so that a FIFO without a writer does not hold the open; a regular file reads
    // alike either way.
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return OwnedFile();
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        const int reason = errno;
        ::close(descriptor);
        errno = reason;
        return OwnedFile();
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    OwnedFile file(::fdopen(descriptor, "rb"));
    if (!file) ::close(descriptor);
    return file;
}

}  // namespace tool
}  // namespace tls1
