#include "input_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <boost/filesystem/operations.hpp>

#include "commands.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

std::string readStream(std::istream& stream) {
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

}  // namespace

std::string describeInput(const std::string& path) {
    return path == kStandardInput ? "standard input" : quoted(path);
}

void requireFile(const std::string& path, const std::string& role) {
    boost::system::error_code error;
    const auto status = boost::filesystem::status(path, error);
    if (path.empty() || !boost::filesystem::exists(status)) {
        throw ToolError(role + " " + quoted(path) + " does not exist", kUsageError);
    }
    if (boost::filesystem::is_directory(status)) {
        throw ToolError(role + " " + quoted(path) + " is a directory", kUsageError);
    }
}

std::string readBytes(const std::string& path, const std::string& role) {
    if (path == kStandardInput) {
#if defined(_WIN32)
        // The message is signed byte for byte: no line end translation.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        std::string bytes = readStream(std::cin);
        if (std::cin.bad()) throw ToolError("cannot read standard input", kUsageError);
        return bytes;
    }
    requireFile(path, role);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ToolError("cannot open " + role + " " + quoted(path) + ": " + std::strerror(errno),
                        kUsageError);
    }
    std::string bytes = readStream(file);
    if (file.bad()) throw ToolError("cannot read " + role + " " + quoted(path), kUsageError);
    return bytes;
}

std::string readSignature(const std::string& path) {
    const std::string text = readBytes(path, "signature file");
    const char* const whiteSpace = " \t\r\n";
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string::npos) {
        throw ToolError("the signature in " + describeInput(path) + " is empty", kUsageError);
    }
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

}  // namespace tool
}  // namespace tls1
