#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/key_file.h"

namespace tls1 {

KeyFile::KeyFile(const boost::filesystem::path& path) noexcept
    : m_descriptor(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

KeyFile::~KeyFile() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

std::optional<FileIdentity> KeyFile::identity() const noexcept {
    struct stat status;
    if (::fstat(m_descriptor, &status) != 0) return std::nullopt;
    constexpr std::int64_t kNsPerSecond = 1000000000;
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.index = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modifiedNs =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNsPerSecond + status.st_mtim.tv_nsec;
    identity.changedNs =
        static_cast<std::int64_t>(status.st_ctim.tv_sec) * kNsPerSecond + status.st_ctim.tv_nsec;
    return identity;
}

std::optional<std::string> KeyFile::content() const {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_descriptor, buffer, sizeof buffer);
        if (count == 0) return text;
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace tls1
