#include <io.h>

#include <cerrno>

#include "file_access.h"

namespace tls1 {
namespace tool {

namespace {
// _access's modes: there is no search right to ask for.
constexpr int kWrite = 2;
constexpr int kReadWrite = 6;
}  // namespace

int cannotMakeFilesIn(const std::string& directory) {
    return _access(directory.c_str(), kWrite) == 0 ? 0 : errno;
}

bool mayReadAndWrite(const std::string& path) { return _access(path.c_str(), kReadWrite) == 0; }

}  // namespace tool
}  // namespace tls1
