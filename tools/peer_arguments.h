// The two arguments of `trust fetch` and `trust refresh`: HOST then FILE, as fetch has always
// taken them and refresh now does too. The order refresh took at first, FILE then HOST, is still
// understood when the first argument plainly names a file and the second does not.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

struct ServerAndFile {
    std::string server;  // HOST[:PORT], unparsed
    std::string file;
};

// An argument plainly names a file when it holds a '/', ends in ".crt" or ".pem", or names
// something that exists. Throws a usage ToolError when both arguments plainly name files: which
// is the server cannot be told.
ServerAndFile serverAndFile(const std::string& first, const std::string& second);

}  // namespace tool
}  // namespace tls1
