// A file the tool writes that holds a secret (an exported key): written whole or not at all, and
// readable by its owner alone from the moment it is made.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

// Whether anything stands at the path, a link (a dangling one too) counted as itself.
bool nameTaken(const std::string& path);

// Writes the bytes as the file at the path: under a temporary name in its directory, owner-only
// (0600; on Windows full access for its owner, SYSTEM and Administrators alone, nothing
// inherited), synced, then put at the name. Without replace, a name that is taken, even by a
// link or one made meanwhile, is left as it is and refused; with it, what stands there is
// replaced itself, so that a link's target is never written. Throws a usage ToolError naming
// the file and the system's reason; the temporary file is gone then. The platform's code is in
// private_output_posix.cpp and private_output_win.cpp.
void writePrivateFile(const std::string& path, const std::string& bytes, bool replace);

}  // namespace tool
}  // namespace tls1
