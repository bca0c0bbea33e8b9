// A file that is written under a temporary name beside its final path and only then put in place,
// so the final path never holds a partly written file.
#pragma once

#include <boost/filesystem/path.hpp>

namespace tls1 {

class PendingFile {
  public:
    enum class Access { umaskMode, ownerOnly };

    // Creates a new file under a random name in the directory of `target`, exclusively: an
    // existing file or link of that name is never opened. An ownerOnly file has mode 0600 from
    // its first byte; a umaskMode one gets 0666 less the umask. created() tells whether it worked.
    PendingFile(const boost::filesystem::path& target, Access access);
    // Closes the file if still open and removes the temporary name unless it was put in place.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool created() const noexcept { return m_created; }
    // Open from creation until syncAndClose(); -1 otherwise.
    int descriptor() const noexcept { return m_descriptor; }
    const boost::filesystem::path& temporaryPath() const noexcept { return m_temporaryPath; }

    // Forces the content to the storage device and closes the file; false when either fails.
    bool syncAndClose() noexcept;

    // Renames the temporary file to the target, replacing what is there (a link is replaced
    // itself, its target is never written); false when the rename fails.
    bool putInPlace() noexcept;

  private:
    boost::filesystem::path m_target;
    boost::filesystem::path m_temporaryPath;
    int m_descriptor = -1;
    bool m_created = false;
    bool m_inPlace = false;
};

// A second name for the file now at `path`, so that it can be put back after being replaced.
// Without a file there, restore() removes whatever was put at the path later. Where the file
// system has no hard links, nothing can be kept and restore() leaves the path as it is.
class FileBackup {
  public:
    explicit FileBackup(const boost::filesystem::path& path);
    // Removes the second name; the file itself stays unless restore() put it back already.
    ~FileBackup();
    FileBackup(const FileBackup&) = delete;
    FileBackup& operator=(const FileBackup&) = delete;

    void restore() noexcept;

  private:
    enum class State { nothingThere, kept, notKept, restored };
    boost::filesystem::path m_path;
    boost::filesystem::path m_backupPath;
    State m_state = State::notKept;
};

// A name for a new file in the directory of `target`: "." + its file name + "." + 16 random hex
// digits + ".tmp". Empty when the random generator fails.
boost::filesystem::path temporaryPathBeside(const boost::filesystem::path& target);

// Forces the directory entries of `directory` (the current directory when empty) to the storage
// device, so renames in it survive a crash. Returns false when that fails; a file system that
// cannot sync a directory counts as success. Does nothing on Windows.
bool syncDirectory(const boost::filesystem::path& directory) noexcept;

}  // namespace tls1
