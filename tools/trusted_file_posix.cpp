// The trusted certificate file as POSIX opens, follows and renames it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "input_files.h"
#include "peer_trust.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr const char* kRole = "trusted certificate file";

[[noreturn]] void failWriting(const std::string& path, int error) {
    throw ToolError("cannot write " + quoted(path) + ": " + std::strerror(error), kUsageError);
}

// Closes the descriptor and removes the temporary file unless it was renamed into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& directory) {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "/.tls1-%08x.tmp", random());
            m_path = directory + name;
            // Exactly 0644 whatever the umask: the file is public and every peer's program
            // reads it.
            m_descriptor = open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_descriptor >= 0 || errno != EEXIST) return;
        }
    }
    ~TemporaryFile() {
        if (m_descriptor >= 0) close(m_descriptor);
        if (!m_renamed && m_descriptor >= 0) unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const noexcept { return m_descriptor; }
    const std::string& path() const noexcept { return m_path; }
    void renamed() noexcept { m_renamed = true; }

  private:
    std::string m_path;
    int m_descriptor = -1;
    bool m_renamed = false;
};

}  // namespace

std::string trustedFileTarget(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    const std::unique_ptr<char, decltype(&std::free)> target(realpath(path.c_str(), nullptr),
                                                             &std::free);
    if (!target) {
        const int error = errno;
        throw UnusableFile(std::string(kRole) + " " + quoted(path) +
                           " is a symbolic link that leads to no file: " + std::strerror(error));
    }
    return target.get();
}

void writeTrustedFile(const std::string& path, const std::string& pemText) {
    const std::string directory = directoryOf(path);
    TemporaryFile temporary(directory);
    if (temporary.descriptor() < 0) failWriting(path, errno);
    if (fchmod(temporary.descriptor(), 0644) != 0) failWriting(path, errno);
    std::size_t written = 0;
    while (written < pemText.size()) {
        const ssize_t count =
            write(temporary.descriptor(), pemText.data() + written, pemText.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) failWriting(path, errno);
        written += static_cast<std::size_t>(count);
    }
    if (fsync(temporary.descriptor()) != 0) failWriting(path, errno);
    if (rename(temporary.path().c_str(), path.c_str()) != 0) failWriting(path, errno);
    temporary.renamed();
    // The rename itself survives a crash once the directory is synced.
    const int directoryDescriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryDescriptor >= 0) {
        fsync(directoryDescriptor);
        close(directoryDescriptor);
    }
}

}  // namespace tool
}  // namespace tls1
