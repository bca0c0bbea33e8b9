#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "tool_error.h"
#include "whole_file_posix.h"

namespace tls1 {
namespace tool {
namespace {

[[noreturn]] void failWriting(const std::string& path, int error) {
    throw ToolError("cannot write " + quoted(path) + ": " + std::strerror(error), kUsageError);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file under a name no one can guess, removed unless it was put in place.
class AsideFile {
  public:
    explicit AsideFile(const std::string& directory) {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "/.tls1-%08x.tmp", random());
            m_path = directory + name;
            m_descriptor =
                open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_descriptor >= 0 || errno != EEXIST) return;
        }
    }
    ~AsideFile() {
        if (m_descriptor >= 0) close(m_descriptor);
        if (m_made) unlink(m_path.c_str());
    }
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    int descriptor() const noexcept { return m_descriptor; }
    const std::string& path() const noexcept { return m_path; }
    // The name is no longer the aside file's to remove.
    void placed() noexcept { m_made = false; }

  private:
    std::string m_path;
    int m_descriptor = -1;
    bool m_made = true;
};

}  // namespace

void writeFileWhole(const std::string& path, const std::string& bytes, mode_t mode, bool replace) {
    const std::string directory = directoryOf(path);
    AsideFile aside(directory);
    if (aside.descriptor() < 0) {
        aside.placed();
        failWriting(path, errno);
    }
    // Exactly the mode asked for whatever the umask, before a byte is written.
    if (fchmod(aside.descriptor(), mode) != 0) failWriting(path, errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            write(aside.descriptor(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) failWriting(path, errno);
        written += static_cast<std::size_t>(count);
    }
    if (fsync(aside.descriptor()) != 0) failWriting(path, errno);
    if (replace) {
        // A link at the name is replaced itself.
        if (rename(aside.path().c_str(), path.c_str()) != 0) failWriting(path, errno);
        aside.placed();
    } else {
        // A second name for the file, made only where none stands: a file or link made at the
        // name since it was looked at stays as it is. The aside name goes either way.
        if (link(aside.path().c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) {
                throw ToolError(quoted(path) + " exists: give --force to replace it", kUsageError);
            }
            failWriting(path, errno);
        }
    }
    // The new name survives a crash once the directory is synced.
    const int directoryDescriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryDescriptor >= 0) {
        fsync(directoryDescriptor);
        close(directoryDescriptor);
    }
}

}  // namespace tool
}  // namespace tls1
