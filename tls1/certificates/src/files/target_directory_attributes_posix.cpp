#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/target_directory.h"

namespace tls1 {
namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// What administrators set on a certificate or key and expect a renewal to keep: the access list
// (`setfacl -m u:nginx:r host.key`), the SELinux label and attributes of their own. Nothing else
// is copied (no trusted.*, no file capabilities).
bool isTakenOver(const char* name) {
    return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "security.selinux") == 0 ||
           std::strcmp(name, kAccessList) == 0;
}

// The old file's attributes, read through a descriptor of it: a readable one where it can be
// opened for reading, else a path-only one, read through its name in /proc.
class AttributeSource {
  public:
    AttributeSource(int directory, const FileName& name) {
        m_file = FileDescriptor(::openat(
            directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!m_file) {
            m_file =
                FileDescriptor(::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (m_file) m_procPath = "/proc/self/fd/" + std::to_string(m_file.get());
        }
        struct stat status;
        if (m_file && (::fstat(m_file.get(), &status) != 0 || !S_ISREG(status.st_mode))) {
            m_file = FileDescriptor();
        }
    }

    bool opened() const noexcept { return static_cast<bool>(m_file); }

    ssize_t list(char* names, std::size_t size) const noexcept {
        return m_procPath.empty() ? ::flistxattr(m_file.get(), names, size)
                                  : ::listxattr(m_procPath.c_str(), names, size);
    }
    ssize_t get(const char* name, void* value, std::size_t size) const noexcept {
        return m_procPath.empty() ? ::fgetxattr(m_file.get(), name, value, size)
                                  : ::getxattr(m_procPath.c_str(), name, value, size);
    }

  private:
    FileDescriptor m_file;
    std::string m_procPath;
};

// The value of the attribute; false when it cannot be read (gone or grown meanwhile).
bool readValue(const AttributeSource& source, const char* name, std::vector<char>& value) {
    const ssize_t size = source.get(name, nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    return source.get(name, value.data(), value.size()) == size;
}

}  // namespace

void TargetDirectory::copyAttributes(const FileName& from, int to) const noexcept {
    // A file made in a directory with a default access list starts with that list: its entries
    // would open the file once its mode gives the mask bits. Only the old file's list is kept.
    // (A file system without access lists refuses this; the file then has none to lose.)
    ::fremovexattr(to, kAccessList);
    try {
        const AttributeSource source(static_cast<int>(m_native), from);
        if (!source.opened()) return;
        // A file system without extended attributes answers the listing with an error.
        const ssize_t size = source.list(nullptr, 0);
        if (size <= 0) return;
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t listed = source.list(names.data(), names.size());
        if (listed <= 0) return;
        std::vector<char> value;
        for (const char* name = names.data(); name < names.data() + listed;
             name += std::strlen(name) + 1) {
            // What the file system or the caller's rights refuse is left out.
            if (isTakenOver(name) && readValue(source, name, value)) {
                ::fsetxattr(to, name, value.data(), value.size(), 0);
            }
        }
    } catch (const std::bad_alloc&) {
        // The attributes are the old file's extras; without memory for them the file goes
        // without, as on a file system that keeps none.
    }
}

}  // namespace tls1
