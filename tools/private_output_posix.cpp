/*
 * Hands the bytes to the shared whole-file writer with mode 0600, owner read and write.
 */
#include <sys/stat.h>

#include "private_output.h"
#include "whole_file_posix.h"

namespace tls1 {
namespace tool {

void writePrivateFile(const std::string& path, const std::string& bytes, bool replace) {
    writeFileWhole(path, bytes, S_IRUSR | S_IWUSR, replace);
}

}  // namespace tool
}  // namespace tls1
