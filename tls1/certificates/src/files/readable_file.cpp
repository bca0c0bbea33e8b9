#include "files/readable_file.h"

#include <memory>

#include "files/read_limit.h"

namespace tls1 {

std::optional<std::string> readWholeFile(const boost::filesystem::path& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFileForReading(path),
                                                               &std::fclose);
    if (!file) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const std::size_t length = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, length);
        if (text.size() > kMaxReadBytes) return std::nullopt;
        if (length < sizeof buffer) break;
    }
    if (std::ferror(file.get()) != 0) return std::nullopt;
    return text;
}

}  // namespace tls1
