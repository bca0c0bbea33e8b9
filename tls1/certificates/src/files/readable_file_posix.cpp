#include <cstring>

#include "files/readable_file.h"

namespace tls1 {

std::FILE* openFileForReading(const boost::filesystem::path& path) {
    const std::string& name = path.native();
    if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
    return std::fopen(name.c_str(), "re");  // "e": close-on-exec
}

}  // namespace tls1
