// A file's name as OpenSSL's file functions (BIO_new_file, BIO_read_filename) take it.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {

// UTF-8 on Windows, which OpenSSL opens through the name's wide form, so that every file can be
// named (the narrow ANSI text cannot name files outside its code page); the path's own narrow
// text elsewhere. An empty path gives an empty text.
std::string openSslFileName(const boost::filesystem::path& path);

}  // namespace tls1
