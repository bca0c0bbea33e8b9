// Files the library reads, opened by the library itself, so that no child process started
// meanwhile inherits them. The platform's code is in readable_file_posix.cpp and
// readable_file_win.cpp.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {

// The file opened for reading as bytes, close-on-exec (not inheritable on Windows, and sharing
// reading, writing and deletion there), by its native name; null when it cannot be opened, the
// path is empty or holds a zero byte.
std::FILE* openFileForReading(const boost::filesystem::path& path);

// The whole content of the file, opened as above, as bytes; nothing when it cannot be opened or
// read, or is longer than kMaxReadBytes.
std::optional<std::string> readWholeFile(const boost::filesystem::path& path);

}  // namespace tls1
