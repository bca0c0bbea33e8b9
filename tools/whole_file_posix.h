// A small file written whole or not at all, on POSIX: the one writer behind the exported PFX
// file and the trusted certificate file.
#pragma once

#include <sys/types.h>

#include <string>

namespace tls1 {
namespace tool {

// Writes the bytes as the file at the path: under a temporary name no one can guess in its
// directory (created exclusively, no link followed), given exactly `mode` before a byte is
// written, synced, then put at the name and the directory synced. Without replace, a name that
// is taken, even by a link or one made meanwhile, is left as it is and refused; with it, what
// stands there is replaced itself, so that a link's target is never written. Throws a usage
// ToolError naming the file and the system's reason; the temporary file is gone then.
void writeFileWhole(const std::string& path, const std::string& bytes, mode_t mode, bool replace);

}  // namespace tool
}  // namespace tls1
