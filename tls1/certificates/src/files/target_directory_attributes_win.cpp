#include "files/target_directory.h"

namespace tls1 {

// Windows keeps a file's access rules in its security descriptor: see createFile.
void TargetDirectory::copyAttributes(const FileName& /*from*/, int /*to*/) const noexcept {}

}  // namespace tls1
