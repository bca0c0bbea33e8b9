// Windows: the access rules (DACLs) of the pair's files: the owner-only rules a key is created
// with, and what a file that replaces another takes over of the rules of the one it replaces.
// Descriptors travel as the bytes of a self-relative security descriptor.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "files/target_directory.h"

namespace tls1 {

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

// Full access for the process's user alone, SYSTEM and Administrators, as Windows' own key stores
// have it, and nothing inherited from the folder; null when it cannot be made.
LocalMemory ownerOnlyDescriptor();

// The DACL of the file at the path (a link itself, not its target); empty when it cannot be read.
std::string daclOf(const boost::filesystem::path& path);

// The DACL a file takes over from `replaced`, the DACL of the file it replaces: a certificate's
// as it was (the folder's entries and the protection from them included, the folder being the
// same). A key's entries that were set on the key itself, less those that allow anything to
// Everyone, Authenticated Users, Users, Guests or anonymous logons, protected from the folder's
// rules. Empty where the file keeps the rules it was created with: nothing could be read, or a
// key has no entry left.
std::string takenDacl(const std::string& replaced, TakenRules rules);

// Whether a key's DACL (as daclOf gives it) holds only entries a replacing key takes over, so
// that narrowing it would change nothing; false when it cannot be read or has no DACL.
bool keyKeepsItsDacl(const std::string& dacl);

}  // namespace tls1
