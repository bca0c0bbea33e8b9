// The trusted certificate file as POSIX opens, follows and renames it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "input_files.h"
#include "peer_trust.h"
#include "tool_error.h"
#include "whole_file_posix.h"

namespace tls1 {
namespace tool {
namespace {

constexpr const char* kRole = "trusted certificate file";

}  // namespace

std::string trustedFileTarget(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    const std::unique_ptr<char, decltype(&std::free)> target(realpath(path.c_str(), nullptr),
                                                             &std::free);
    if (!target) {
        const int error = errno;
        throw UnusableFile(std::string(kRole) + " " + quoted(path) +
                           " is a symbolic link that leads to no file: " + std::strerror(error));
    }
    return target.get();
}

void writeTrustedFile(const std::string& path, const std::string& pemText) {
    // 0644: the file is public and every peer's program reads it.
    writeFileWhole(path, pemText, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH, true);
}

}  // namespace tool
}  // namespace tls1
