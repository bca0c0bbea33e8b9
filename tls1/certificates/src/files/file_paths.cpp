#include "files/file_paths.h"

namespace tls1 {
namespace {

// The suffix joins the name's text before any path handling, so a name holding separators
// names a file in a subdirectory and "a.crt" becomes "a.crt.crt". Each part and the result are
// made preferred on purpose, though the join alone would keep them so: every path stored or
// handed out passes through make_preferred, which on Windows turns '/' into '\'.
boost::filesystem::path joinedFilePath(const std::string& name,
                                       const boost::filesystem::path& directory,
                                       const char* suffix) {
    boost::filesystem::path fileName(name + suffix);  // narrow-to-native conversion
    fileName.make_preferred();
    boost::filesystem::path joined(directory);
    joined.make_preferred();
    joined /= fileName;
    boost::filesystem::path result(joined);
    result.make_preferred();
    return result;
}

}  // namespace

boost::filesystem::path certificateFilePath(const std::string& name,
                                            const boost::filesystem::path& directory) {
    return joinedFilePath(name, directory, ".crt");
}

boost::filesystem::path privateKeyFilePath(const std::string& name,
                                           const boost::filesystem::path& directory) {
    return joinedFilePath(name, directory, ".key");
}

}  // namespace tls1
