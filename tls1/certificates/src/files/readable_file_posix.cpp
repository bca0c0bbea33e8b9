#include <cstring>

#include "files/readable_file.h"

namespace tls1 {

ReadableFile openFileForReading(const boost::filesystem::path& path) {
    const std::string& name = path.native();
    if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
    return ReadableFile(std::fopen(name.c_str(), "re"));  // "e": close-on-exec
}

}  // namespace tls1
