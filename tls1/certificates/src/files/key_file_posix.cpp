#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/key_file.h"

namespace tls1 {

// Non-blocking, so that a FIFO without a writer does not hold the open for ever.
KeyFile::KeyFile(const boost::filesystem::path& path) noexcept
    : m_descriptor(
          path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}

KeyFile::~KeyFile() { close(); }

void KeyFile::close() noexcept {
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = -1;
}

bool KeyFile::isRegularFile() const noexcept {
    struct stat status;
    return ::fstat(m_descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

long KeyFile::readSome(char* buffer, std::size_t size) const noexcept {
    ssize_t count;
    do {
        count = ::read(m_descriptor, buffer, size);
    } while (count < 0 && errno == EINTR);
    return static_cast<long>(count);
}

}  // namespace tls1
