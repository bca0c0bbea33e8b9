#include "state_file.h"

#include "input_files.h"
#include "state_file_reader.h"

namespace tls1 {
namespace tool {

std::optional<std::string> readStateFile(const std::string& path, const std::string& role,
                                         std::size_t bound) {
    const std::string name = role + " " + quoted(path);
    StateFileReader reader(path);
    switch (reader.opened()) {
        case StateFileReader::Opened::kMissing:
            return std::nullopt;
        case StateFileReader::Opened::kLink:
            throw UnusableFile(name + " is a symbolic link, which is not followed");
        case StateFileReader::Opened::kFailed:
            throw UnusableFile("cannot read " + name + ": " + reader.reason());
        case StateFileReader::Opened::kFile:
            break;
    }
    if (!reader.isRegularFile()) throw UnusableFile(name + " is not a regular file");
    std::string bytes;
    // One byte past the bound tells a file that is too large from one that fills it.
    if (!reader.read(bytes, bound + 1)) {
        throw UnusableFile("cannot read " + name + ": " + reader.reason());
    }
    if (bytes.size() > bound) {
        throw UnusableFile(name + " is larger than " + std::to_string(bound) + " bytes");
    }
    return bytes;
}

}  // namespace tool
}  // namespace tls1
