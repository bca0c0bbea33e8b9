// Generating a pair into a directory, as generate and ensure do.
#pragma once

#include <memory>
#include <string>

#include "library_log.h"
#include "tls1/certificate.h"
#include "tls1_internal/entry.h"

namespace tls1 {
namespace tool {

// The name becomes the start of two file names inside DIR, so it holds no separator (neither
// "/" nor a backslash, which is one on Windows). Throws a usage ToolError.
void checkName(const std::string& name);

// DIR/NAME plus the suffix, joined as the library joins the paths of the pair it generates.
std::string pairPath(const std::string& directory, const std::string& name, const char* suffix);

// Throws a usage ToolError unless the directory exists (UnusableFile when that cannot be told).
void checkDirectory(const std::string& directory);

// Throws a usage ToolError (with the system's reason) unless the library can write the pair
// NAME there: a file can be made in the directory, or, where the directory refuses new files,
// both files of the pair exist and the caller can write them, as the library then rewrites them
// in place. So that a mistake is told before seconds of key generation.
void checkWritableDirectory(const std::string& directory, const std::string& name);

// As checkWritableDirectory, for a dry run: the system is asked (file_access.h) instead of a file
// being made, so nothing in the directory is made or opened for writing. It may miss what only
// a write finds (a full directory).
void checkDirectoryWritableWithoutWriting(const std::string& directory, const std::string& name);

// Generates the pair DIR/NAME.crt and DIR/NAME.key, with a spinner on a terminal, as the
// library's generate does, with what the request adds (names beyond the host's own). Throws a
// ToolError (exit 1) with the library's cause when generation fails.
std::unique_ptr<ICertificate> generatePair(const std::string& name, const std::string& directory,
                                           LibraryLog& log,
                                           internal::GenerationRequest request = {});

}  // namespace tool
}  // namespace tls1
