// A C stream that closes itself.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace tls1 {
namespace tool {

struct FileCloser {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the stream is the unique_ptr's to close.
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen, the stream owned at once; null with errno set when it cannot be opened.
inline OwnedFile openFile(const std::string& path, const char* mode) {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by the OwnedFile returned.
    return OwnedFile(std::fopen(path.c_str(), mode));
}

}  // namespace tool
}  // namespace tls1
