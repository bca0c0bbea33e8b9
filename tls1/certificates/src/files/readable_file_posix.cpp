#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/readable_file.h"

namespace tls1 {

ReadableFile openFileForReading(const boost::filesystem::path& path) {
    const std::string& name = path.native();
    if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
    // Non-blocking, so that a FIFO without a writer does not hold the open for ever; what is
    // not a regular file is refused before a byte is read (a regular file reads alike either way).
    int descriptor;
    do {
        descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return nullptr;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    ReadableFile file(::fdopen(descriptor, "r"));
    if (!file) ::close(descriptor);
    return file;
}

}  // namespace tls1
