// The C interface's text as the C++ library takes it: UTF-8 on Windows, where paths are wide
// and the narrow text of a file name is in the code page the file functions use; bytes as they
// stand elsewhere.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {
namespace c_interface {

// The path that the text names. Throws ArgumentError for NULL, or text that is not UTF-8 on
// Windows.
boost::filesystem::path pathFromUtf8(const char* text);

// A file name as the library's narrow name argument: the text the library turns back into the
// same name. Throws ArgumentError for NULL, or a name that does not survive that way (on
// Windows: not UTF-8, or holding characters the code page for file names lacks).
std::string fileNameFromUtf8(const char* text);

// The path as UTF-8 text. Throws std::runtime_error for a Windows path that is no valid UTF-16.
std::string utf8FromPath(const boost::filesystem::path& path);

}  // namespace c_interface
}  // namespace tls1
