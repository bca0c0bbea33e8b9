#include "files/target_directory.h"

namespace tls1 {

// Windows keeps a file's access rules in its DACL, which takeAccessRules takes over.
void TargetDirectory::copyAttributes(const FileName& /*from*/, int /*to*/) const noexcept {}

}  // namespace tls1
