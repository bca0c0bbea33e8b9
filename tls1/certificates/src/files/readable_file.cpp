/*
 * Gathers a file's bytes block by block up to the cap, and drops them all if reading fails.
 */
#include "files/readable_file.h"

#include <algorithm>

#include "files/read_limit.h"

namespace tls1 {

std::optional<std::string> readFileStart(const boost::filesystem::path& path) {
    const ReadableFile file = openFileForReading(path);
    if (!file) return std::nullopt;
    std::string text;
    char buffer[4096];
    while (text.size() < kMaxReadBytes) {
        const std::size_t wanted = std::min(sizeof buffer, kMaxReadBytes - text.size());
        const std::size_t length = std::fread(buffer, 1, wanted, file.get());
        text.append(buffer, length);
        if (length < wanted) break;
    }
    // A short read ends the loop at the end of the file and on an error alike; only this flag
    // tells them apart.
    if (std::ferror(file.get()) != 0) return std::nullopt;
    return text;
}

}  // namespace tls1
