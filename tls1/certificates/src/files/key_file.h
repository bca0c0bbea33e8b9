// The private key file as sign reads it: opened read-only on every call, not inherited by child
// processes, and known by its identity so that an unchanged file need not be parsed again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {

// What tells one state of a file from another: a file replaced (a new index) or written
// (new times, mostly a new size) has another identity. On Windows the index is the volume's
// file index and both times are the last-write time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // since 1970, UTC
    std::int64_t changedNs = 0;

    bool operator==(const FileIdentity& other) const noexcept {
        return device == other.device && index == other.index && size == other.size &&
               modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

class KeyFile {
  public:
    // Opens the file for reading; isOpen() is false when it cannot be (an empty path included).
    explicit KeyFile(const boost::filesystem::path& path) noexcept;
    ~KeyFile();
    KeyFile(const KeyFile&) = delete;
    KeyFile& operator=(const KeyFile&) = delete;

    bool isOpen() const noexcept { return m_descriptor >= 0; }

    // The identity of the opened file; nothing when the system does not give it.
    std::optional<FileIdentity> identity() const noexcept;

    // The whole content, read from the opened file; nothing when a read fails.
    std::optional<std::string> content() const;

  private:
    int m_descriptor;
};

}  // namespace tls1
