// Files written aside under a temporary name in their directory and only then put in place, so
// the final name never holds a partly written file, and the bytes of a file kept aside so that
// it can be put back.
#pragma once

#include <optional>

#include "files/target_directory.h"

namespace tls1 {

// A new file under a temporary name in the directory, which must outlive it.
class PendingFile {
  public:
    // Creates the file exclusively under a new temporary name. created() tells whether it worked;
    // denied() whether the directory refused it for want of permission.
    PendingFile(const TargetDirectory& directory, NewFileAccess access);
    // Closes the file if still open and removes the temporary name unless it was put in place.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool created() const noexcept { return static_cast<bool>(m_file); }
    bool denied() const noexcept { return m_denied; }
    // After putInPlace() failed: whether another program holds the target open (Windows).
    bool targetHeld() const noexcept { return m_targetHeld; }
    // Open from creation until syncAndClose(); -1 otherwise.
    int descriptor() const noexcept { return m_file.get(); }

    // Forces the content to the storage device and closes the file; false when either fails.
    bool syncAndClose() noexcept;

    // Renames the temporary file to `target` in the same directory, replacing what is there (a
    // link is replaced itself, its target is never written); false when the rename fails.
    bool putInPlace(const FileName& target) noexcept;

  private:
    const TargetDirectory& m_directory;
    FileName m_name;
    FileDescriptor m_file;
    bool m_denied = false;
    bool m_targetHeld = false;
    bool m_inPlace = false;
};

// What stood at a name before it is replaced, so that restore() can put it back: a plain file's
// bytes (up to kMaxReadBytes), owner, group, access list, attributes and mode are copied aside
// under a temporary name (its owner, group and attributes where allowed), whoever owns it. With
// nothing there, restore() removes what was put at the name later. A file that cannot be read or
// copied, or is longer, is not kept, and restore() then leaves the name as it is.
class FileBackup {
  public:
    FileBackup(const TargetDirectory& directory, const FileName& name);
    FileBackup(const FileBackup&) = delete;
    FileBackup& operator=(const FileBackup&) = delete;

    void restore() noexcept;

  private:
    enum class State { nothingThere, kept, notKept, restored };
    const TargetDirectory& m_directory;
    FileName m_name;
    std::optional<PendingFile> m_copy;
    State m_state = State::notKept;
};

// A new name for a temporary file: ".tls1-" + 16 random lower-case hex digits + ".tmp", short
// and of one length whatever the name it stands in for. Empty when the random generator fails.
FileName temporaryName();

}  // namespace tls1
