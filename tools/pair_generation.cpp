#include "pair_generation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <boost/filesystem/operations.hpp>

#include "progress_spinner.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

void checkName(const std::string& name) {
    if (name.empty()) throw ToolError("NAME must not be empty", kUsageError);
    if (name.find_first_of("/\\") != std::string::npos) {
        throw ToolError("NAME " + quoted(name) +
                            " must be a file name without a directory; give the directory as DIR",
                        kUsageError);
    }
}

void checkDirectory(const std::string& directory) {
    boost::system::error_code error;
    const auto status = boost::filesystem::status(directory, error);
    if (!boost::filesystem::exists(status)) {
        throw ToolError("directory " + quoted(directory) + " does not exist", kUsageError);
    }
    if (!boost::filesystem::is_directory(status)) {
        throw ToolError(quoted(directory) + " is not a directory", kUsageError);
    }
}

void checkWritableDirectory(const std::string& directory) {
    checkDirectory(directory);
    // Making a file is the one test that answers for every reason at once: permissions, a
    // read-only file system, ACLs, a full directory.
    const boost::filesystem::path probe =
        boost::filesystem::path(directory) /
        boost::filesystem::unique_path(".tls1-cert-probe-%%%%-%%%%-%%%%");
    errno = 0;
    std::FILE* const file = std::fopen(probe.string().c_str(), "wb");
    if (file == nullptr) {
        throw ToolError(
            "cannot write in directory " + quoted(directory) + ": " + std::strerror(errno),
            kUsageError);
    }
    std::fclose(file);
    boost::system::error_code ignored;
    boost::filesystem::remove(probe, ignored);
}

std::unique_ptr<ICertificate> generatePair(const std::string& name, const std::string& directory,
                                           LibraryLog& log) {
    auto pending = ICertificate::generate(name, directory);
    waitShowingProgress(pending, "generating an RSA-4096 key and certificate");
    std::unique_ptr<ICertificate> certificate = pending.get();
    if (!certificate) {
        throw ToolError("could not generate a certificate for this host in " + quoted(directory) +
                            ": " + log.takeCause("no cause was logged"),
                        kFailed);
    }
    return certificate;
}

}  // namespace tool
}  // namespace tls1
