// Generating a pair into a directory, as generate and ensure do.
#pragma once

#include <memory>
#include <string>

#include "library_log.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace tool {

// The name becomes the start of two file names inside DIR, so it holds no separator (neither
// "/" nor a backslash, which is one on Windows). Throws a usage ToolError.
void checkName(const std::string& name);

// Throws a usage ToolError unless the directory exists.
void checkDirectory(const std::string& directory);

// Throws a usage ToolError unless the directory exists and a file can be made in it (with the
// system's reason), so that a mistake is told before seconds of key generation.
void checkWritableDirectory(const std::string& directory);

// Generates the pair DIR/NAME.crt and DIR/NAME.key, with a spinner on a terminal. Throws a
// ToolError (exit 1) with the library's cause when generation fails.
std::unique_ptr<ICertificate> generatePair(const std::string& name, const std::string& directory,
                                           LibraryLog& log);

}  // namespace tool
}  // namespace tls1
