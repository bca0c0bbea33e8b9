/*
 * Checks that a pair can be written under a directory and name, and has the library generate it.
 * Both writability checks start from checkDirectory and forgive a refused permission only when the
 * .crt and the .key are regular files the caller can write; one finds out by making a probe file,
 * the other by asking the system. generatePair repeats none of these checks, so they have to run
 * before it.
 */
#include "pair_generation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "file_access.h"
#include "input_files.h"
#include "owned_file.h"
#include "progress_spinner.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

void checkName(const std::string& name) {
    // An empty name would make the pair the bare files ".crt" and ".key".
    if (name.empty()) throw ToolError("NAME must not be empty", kUsageError);
    if (name.find_first_of("/\\") != std::string::npos) {
        throw ToolError("NAME " + quoted(name) +
                            " must be a file name without a directory; give the directory as DIR",
                        kUsageError);
    }
}

namespace {

// Whether the caller may write the file that is there: opened for appending, which changes
// nothing, in a directory where no file can be made. A link is no file there, as the library
// never writes through one.
bool canRewrite(const std::string& path) {
    boost::system::error_code error;
    // This must come before the open, as "ab" would create a missing file. symlink_status looks at
    // the link itself, so a link to a regular file gives false, as does a path that is not there.
    if (!boost::filesystem::is_regular_file(boost::filesystem::symlink_status(path, error))) {
        return false;
    }
    return openFile(path, "ab") != nullptr;
}

}  // namespace

std::string pairPath(const std::string& directory, const std::string& name, const char* suffix) {
    // The suffix is appended to the name, not set as an extension: "web.example" becomes
    // "web.example.crt", where replacing the extension would give "web.crt".
    boost::filesystem::path path = boost::filesystem::path(directory) / (name + suffix);
    return path.make_preferred().string();
}

void checkDirectory(const std::string& directory) {
    if (!pathExists(directory, "directory")) {
        throw ToolError("directory " + quoted(directory) + " does not exist", kUsageError);
    }
    boost::system::error_code error;
    // Links are followed here, so a link to a directory passes.
    if (!boost::filesystem::is_directory(directory, error)) {
        throw ToolError(quoted(directory) + " is not a directory", kUsageError);
    }
}

void checkWritableDirectory(const std::string& directory, const std::string& name) {
    checkDirectory(directory);
    // Making a file is the one test that answers for every reason at once: permissions, a
    // read-only file system, ACLs, a full directory.
    const boost::filesystem::path probe =
        boost::filesystem::path(directory) /
        boost::filesystem::unique_path(".tls1-cert-probe-%%%%-%%%%-%%%%");
    errno = 0;
    // The stream is a temporary, closed before the branch is entered, so the probe is no longer
    // open when it is removed below.
    if (!openFile(probe.string(), "wb")) {
        // Copied at once, because the canRewrite calls below may overwrite errno.
        const int reason = errno;
        // Only a refused permission is excused by existing files; a full disk (ENOSPC) is thrown
        // even when both can be opened.
        if ((reason == EACCES || reason == EPERM) &&
            canRewrite(pairPath(directory, name, ".crt")) &&
            canRewrite(pairPath(directory, name, ".key"))) {
            return;
        }
        throw ToolError(
            "cannot write in directory " + quoted(directory) + ": " + std::strerror(reason),
            kUsageError);
    }
    boost::system::error_code ignored;
    // A failed removal is not reported: the directory has already proved writable.
    boost::filesystem::remove(probe, ignored);
}

void checkDirectoryWritableWithoutWriting(const std::string& directory, const std::string& name) {
    checkDirectory(directory);
    // Zero means files can be made; otherwise this is an errno value, handled as the probe's is.
    const int reason = cannotMakeFilesIn(directory);
    if (reason == 0) return;
    const auto mayRewrite = [&](const char* suffix) {
        const std::string path = pairPath(directory, name, suffix);
        boost::system::error_code error;
        return boost::filesystem::is_regular_file(boost::filesystem::symlink_status(path, error)) &&
               mayReadAndWrite(path);
    };
    if ((reason == EACCES || reason == EPERM) && mayRewrite(".crt") && mayRewrite(".key")) return;
    throw ToolError("cannot write in directory " + quoted(directory) + ": " + std::strerror(reason),
                    kUsageError);
}

std::unique_ptr<ICertificate> generatePair(const std::string& name, const std::string& directory,
                                           LibraryLog& log, internal::GenerationRequest request) {
    auto pending = internal::generate(name, directory, std::move(request));
    waitShowingProgress(pending, "generating an RSA-4096 key and certificate");
    std::unique_ptr<ICertificate> certificate = pending.get();
    // A null result is how the library reports failure; the cause comes from the log.
    if (!certificate) {
        throw ToolError("could not generate a certificate for this host in " + quoted(directory) +
                            ": " + log.takeCause("no cause was logged"),
                        kFailed);
    }
    return certificate;
}

}  // namespace tool
}  // namespace tls1
