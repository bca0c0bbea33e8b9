// The directory a pair of files is written into, opened once: every file in it is made, read,
// renamed and removed through that one handle, so a directory moved away or replaced by a link
// meanwhile cannot send any of it elsewhere. The platform's code is in target_directory_posix.cpp
// and target_directory_win.cpp; the descriptors are the C runtime's on Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {

// A file name within the directory, in the platform's own characters.
using FileName = boost::filesystem::path::string_type;

// Who owns a file and its permission bits. Windows has neither: all zero there.
struct FileAttributes {
    unsigned long owner = 0;
    unsigned long group = 0;
    unsigned mode = 0;
    // Windows: the file's DACL, as a self-relative security descriptor; empty where it cannot be
    // read, and on POSIX.
    std::string accessRules;
};

// What a replacing file takes over of the access rules of the file it replaces (see
// takeAccessRules).
enum class TakenRules {
    asTheyWere,   // a certificate
    narrowedKey,  // a key: never the folder's rules, nor any for everyone
};

enum class NewFileAccess {
    umaskMode,  // 0666 less the umask; the directory's rules on Windows
    ownerOnly,  // 0600 from creation; on Windows its owner, SYSTEM and Administrators only
};

// Closes the descriptor it holds when dropped.
class FileDescriptor {
  public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int descriptor) noexcept : m_descriptor(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    explicit operator bool() const noexcept { return m_descriptor >= 0; }
    int get() const noexcept { return m_descriptor; }
    int release() noexcept {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor;
    }
    // Closes now; false when closing reports a failure (a write that did not reach the file).
    bool close() noexcept;

  private:
    int m_descriptor = -1;
};

class TargetDirectory {
  public:
    // Opens the directory (the current one when empty); opened() tells whether it worked.
    explicit TargetDirectory(const boost::filesystem::path& directory);
    ~TargetDirectory();
    TargetDirectory(const TargetDirectory&) = delete;
    TargetDirectory& operator=(const TargetDirectory&) = delete;

    bool opened() const noexcept;

    // Creates a new file for writing, exclusively: an existing file or link of that name is never
    // opened. Text mode on Windows, where its access rules can be changed through it. Empty when it
    // fails; `denied` then tells whether the directory refused it for want of permission.
    FileDescriptor createFile(const FileName& name, NewFileAccess access, bool& denied) const;
    // Opens the plain file there for writing, without emptying it and without following a link.
    FileDescriptor openForWriting(const FileName& name) const;
    // The attributes of the plain file there; nothing for a link, a directory or nothing at all.
    std::optional<FileAttributes> plainFile(const FileName& name) const;
    // Whether anything (even a dangling link) stands at the name.
    bool holds(const FileName& name) const;
    // The bytes of the plain file there; nothing when it cannot be read or is longer than
    // kMaxReadBytes.
    std::optional<std::string> readFile(const FileName& name) const;
    // Gives the open file `to` the POSIX access list and the extended attributes of the plain
    // file `from` there (system.posix_acl_access, security.selinux and user.*), each where the
    // file system and the caller's rights allow it; what they refuse is left out. The access
    // list `to` inherited from the directory's default one goes first: where `from` has none,
    // `to` ends with none. Nothing on Windows. (POSIX: target_directory_attributes_posix.cpp.)
    void copyAttributes(const FileName& from, int to) const noexcept;
    // Renames within the directory, replacing what stands at `to` (a link itself, not its target).
    // When it fails, `targetHeld` tells whether that was because another program holds the file
    // at `to` open (only Windows refuses that).
    bool rename(const FileName& from, const FileName& to, bool& targetHeld) const noexcept;
    bool remove(const FileName& name) const noexcept;
    // Forces the directory's entries to the storage device, so renames in it survive a crash;
    // nothing where the directory could be opened only for looking up names (not for reading).
    void sync() const noexcept;

  private:
    boost::filesystem::path m_path;
    // POSIX: the directory's descriptor. Windows: a handle on it that keeps it from being moved
    // or removed while the files are made (names are joined to m_path there).
    std::intptr_t m_native = -1;
    bool m_syncable = false;
};

// Operations on an open descriptor.
bool syncFile(int descriptor) noexcept;
bool truncateFile(int descriptor) noexcept;
// Writes what follows unchanged (no CRLF on Windows).
void useBinaryMode(int descriptor) noexcept;
std::optional<FileAttributes> attributesOf(int descriptor) noexcept;
bool setMode(int descriptor, unsigned mode) noexcept;
// Gives the file the owner and group of `replaced` where that is allowed (the group alone
// when the owner cannot be given), and returns whether the group was given.
bool takeOwnership(int descriptor, const FileAttributes& replaced) noexcept;
// Windows: gives the file the DACL of `replaced`, a key's narrowed (never the folder's entries,
// none that allows anything to everyone; see access_rules_win.h). Where nothing is left, or it
// fails, the file keeps the rules it was created with. Nothing on POSIX.
void takeAccessRules(int descriptor, const FileAttributes& replaced, TakenRules rules) noexcept;
// Whether a key left in place keeps every access rule beyond its mode that a replacing key
// would take (Windows: its DACL holds only entries that takeAccessRules keeps for a key; false
// where it cannot be read). Always on POSIX, where the mode is all that narrows: the access
// list stays, its mask following the group bits.
bool keyRulesKeptInPlace(const FileAttributes& key) noexcept;

}  // namespace tls1
