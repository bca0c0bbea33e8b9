#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "state_file_reader.h"

namespace tls1 {
namespace tool {

struct StateFileReader::Handle {
    int descriptor = -1;
    ~Handle() {
        if (descriptor >= 0) close(descriptor);
    }
};

StateFileReader::StateFileReader(const std::string& path) : m_handle(std::make_unique<Handle>()) {
    // O_NONBLOCK: a FIFO opens at once, with no wait for a writer, and is then refused as no
    // regular file; it changes nothing for one.
    m_handle->descriptor =
        open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_handle->descriptor >= 0) {
        m_opened = Opened::kFile;
        return;
    }
    const int error = errno;
    m_reason = std::strerror(error);
    m_opened = error == ENOENT  ? Opened::kMissing
               : error == ELOOP ? Opened::kLink
                                : Opened::kFailed;
}

StateFileReader::~StateFileReader() = default;

bool StateFileReader::isRegularFile() const {
    struct stat facts {};
    return fstat(m_handle->descriptor, &facts) == 0 && S_ISREG(facts.st_mode);
}

bool StateFileReader::read(std::string& bytes, std::size_t limit) {
    char buffer[65536];
    while (limit > 0) {
        const ssize_t count =
            ::read(m_handle->descriptor, buffer, limit < sizeof buffer ? limit : sizeof buffer);
        if (count == 0) return true;
        if (count < 0) {
            if (errno == EINTR) continue;
            m_reason = std::strerror(errno);
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        limit -= static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace tool
}  // namespace tls1
