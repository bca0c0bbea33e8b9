#include "boundary.h"
#include "utf8_text.h"

namespace tls1 {
namespace c_interface {

// File names are bytes here: whatever the caller gives names the file it names.
boost::filesystem::path pathFromUtf8(const char* text) {
    if (text == nullptr) throw ArgumentError();
    return boost::filesystem::path(text);
}

std::string fileNameFromUtf8(const char* text) {
    if (text == nullptr) throw ArgumentError();
    return text;
}

std::string utf8FromPath(const boost::filesystem::path& path) { return path.string(); }

}  // namespace c_interface
}  // namespace tls1
