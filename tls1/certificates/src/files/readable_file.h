// Files the library reads, opened by the library itself, so that no child process started
// meanwhile inherits them. The platform's code is in readable_file_posix.cpp and
// readable_file_win.cpp.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {

// Closes the stream it owns.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept {
        std::fclose(file);  // NOLINT(cppcoreguidelines-owning-memory): the owner's deleter
    }
};
using ReadableFile = std::unique_ptr<std::FILE, FileCloser>;

// The file opened for reading as bytes, close-on-exec (not inheritable on Windows, and sharing
// reading, writing and deletion there), by its native name; null when it cannot be opened, is
// not a regular file (a FIFO, a device, a directory: opened without waiting for a writer, then
// refused), or the path is empty or holds a zero byte.
ReadableFile openFileForReading(const boost::filesystem::path& path);

// The content of the file, opened as above, as bytes: all of it, or its first kMaxReadBytes
// where it is longer; nothing when it cannot be opened or read.
std::optional<std::string> readFileStart(const boost::filesystem::path& path);

}  // namespace tls1
