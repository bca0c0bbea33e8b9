// Hooks on write(), fsync(), fdatasync(), openat(), rename() and renameat() for the tests of the
// pair writer, linked into its test program, which thereby replaces the C library's functions for
// itself and every library it loads. Unarmed, each hook only makes the system call.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tls1 {
namespace test {

struct FirstWrite {
    unsigned mode;
    uid_t owner;
    gid_t group;
    std::vector<std::string> attributes;  // the names of its extended attributes
};

// While alive, notes the mode, owner, group and extended attributes of every plain file at the
// moment the first byte is written to it, by inode.
class FirstWrites {
  public:
    FirstWrites();
    ~FirstWrites();
    FirstWrites(const FirstWrites&) = delete;
    FirstWrites& operator=(const FirstWrites&) = delete;
    std::map<ino_t, FirstWrite> seen() const;
};

// One step that makes a file durable or puts it in place.
struct FileEvent {
    enum class Kind { write, sync, rename };
    Kind kind;
    ino_t inode;             // the file written or synced, or renamed
    bool directory = false;  // a sync of a directory
    std::string to;          // a rename's new name
};

// While alive, notes every write to a plain file, every fsync() and fdatasync() (of a file or a
// directory) and every rename, in the order they happen.
class FileEvents {
  public:
    FileEvents();
    ~FileEvents();
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;
    std::vector<FileEvent> seen() const;
};

// While alive, calls `atFirstWrite` on the writing thread just before the first byte is written
// to each plain file (once per inode), while that file and everything else the writer holds is
// open.
class BeforeFirstWrite {
  public:
    explicit BeforeFirstWrite(std::function<void()> atFirstWrite);
    ~BeforeFirstWrite();
    BeforeFirstWrite(const BeforeFirstWrite&) = delete;
    BeforeFirstWrite& operator=(const BeforeFirstWrite&) = delete;
};

// While alive, calls `beforeSync` on the syncing thread just before each fsync() and
// fdatasync() of a file or a directory.
class BeforeEachSync {
  public:
    explicit BeforeEachSync(std::function<void()> beforeSync);
    ~BeforeEachSync();
    BeforeEachSync(const BeforeEachSync&) = delete;
    BeforeEachSync& operator=(const BeforeEachSync&) = delete;
};

// While alive, calls `afterRefusal` once, on the calling thread, right after the first openat()
// that would make a new file (O_CREAT) and was refused for want of permission (EACCES, EPERM),
// before that call returns: between a writer's look at what stands in a directory and what it
// does when it may not make files there.
class AfterRefusedCreate {
  public:
    explicit AfterRefusedCreate(std::function<void()> afterRefusal);
    ~AfterRefusedCreate();
    AfterRefusedCreate(const AfterRefusedCreate&) = delete;
    AfterRefusedCreate& operator=(const AfterRefusedCreate&) = delete;
};

// While alive, the first rename in this process first moves `directory` to `movedTo` and puts a
// symbolic link to `linkTarget` at its name.
class SwapBeforeRename {
  public:
    SwapBeforeRename(const std::string& directory, const std::string& movedTo,
                     const std::string& linkTarget);
    ~SwapBeforeRename();
    SwapBeforeRename(const SwapBeforeRename&) = delete;
    SwapBeforeRename& operator=(const SwapBeforeRename&) = delete;
    bool swapped() const;
};

}  // namespace test
}  // namespace tls1
