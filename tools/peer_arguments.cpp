/*
 * Sorts two command arguments into server and file by testing whether each looks like a file,
 * keeping the given order unless only the second can be the server.
 */
#include "peer_arguments.h"

#include <algorithm>
#include <cctype>

#include "input_files.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    // The strict comparison means a bare ".crt" does not match. Only the given text is lowered, so
    // suffixes must be passed in lower case; "CA.CRT" then matches ".crt".
    return text.size() > suffix.size() &&
           std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char wanted, char given) {
               return std::tolower(static_cast<unsigned char>(given)) == wanted;
           });
}

// No host name or address holds a '/', and none ends in a certificate file's extension.
bool namesFile(const std::string& argument) {
    return argument.find('/') != std::string::npos || endsWith(argument, ".crt") ||
           endsWith(argument, ".pem") ||
           (!argument.empty() && pathExists(argument, "trusted certificate file"));
}

}  // namespace

ServerAndFile serverAndFile(const std::string& first, const std::string& second) {
    // The second argument is not examined here, so a pair where neither looks like a file keeps
    // its order.
    if (!namesFile(first)) return {first, second};
    if (!namesFile(second)) return {second, first};
    throw ToolError("cannot tell the server from the file: " + quoted(first) + " and " +
                        quoted(second) + " both name files; give HOST[:PORT], then FILE",
                    kUsageError);
}

}  // namespace tool
}  // namespace tls1
