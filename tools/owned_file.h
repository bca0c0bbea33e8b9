// A C stream that closes itself.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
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

// For a file the tool keeps (a pair's): the file opened for reading as bytes without waiting for
// a FIFO's writer; nothing when it is not a regular file (a FIFO, a device, a directory), which
// is closed unread, as the library takes such a file as none. A null stream, errno set, when it
// cannot be opened. The platform's code is in owned_file_posix.cpp and owned_file_win.cpp.
std::optional<OwnedFile> openIfRegularFile(const std::string& path);

}  // namespace tool
}  // namespace tls1
