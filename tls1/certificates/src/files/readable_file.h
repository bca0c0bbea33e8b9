// Files the library reads, opened by the library itself and handed to OpenSSL open, so that no
// child process started meanwhile inherits them. The platform's code is in readable_file_posix.cpp
// and readable_file_win.cpp.
#pragma once

#include <cstdio>

#include <openssl/bio.h>
#include <boost/filesystem/path.hpp>

namespace tls1 {

// The file opened for reading as bytes, close-on-exec (not inheritable on Windows, and sharing
// reading, writing and deletion there), by its native name; null when it cannot be opened, the
// path is empty or holds a zero byte.
std::FILE* openFileForReading(const boost::filesystem::path& path);

// Hands the open file to the file BIO, which reads it as bytes and closes it when freed.
void attachFile(BIO* bio, std::FILE* file);

}  // namespace tls1
