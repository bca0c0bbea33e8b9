// Hooks on write(), rename() and renameat() for the tests of the pair writer, linked into its
// test program, which thereby replaces the C library's functions for itself and every library
// it loads. Unarmed, each hook only makes the system call.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace tls1 {
namespace test {

struct FirstWrite {
    unsigned mode;
    uid_t owner;
    gid_t group;
};

// While alive, notes the mode, owner and group of every plain file at the moment the first
// byte is written to it, by inode.
class FirstWrites {
  public:
    FirstWrites();
    ~FirstWrites();
    FirstWrites(const FirstWrites&) = delete;
    FirstWrites& operator=(const FirstWrites&) = delete;
    std::map<ino_t, FirstWrite> seen() const;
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
