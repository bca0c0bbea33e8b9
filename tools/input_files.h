// The files a command reads, checked before use so that a mistake gets a message naming the file
// and the system's reason.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "standard_input.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

// A file that is there but cannot be used: the system refused to tell of it, open it or read it,
// or it is a directory. Always a usage error; ensure never writes over such a file.
class UnusableFile : public ToolError {
  public:
    explicit UnusableFile(const std::string& message) : ToolError(message, kUsageError) {}
};

// The most of a certificate, key or signature file (or of another file the tool parses) that is
// read: as much as the library reads of a file, far above any real one (a CA bundle is some
// 200 KB), so that a huge file or a device costs neither memory nor time.
constexpr std::size_t kMaxInputBytes = std::size_t{4} << 20;

// Names the standard input where a file name is expected.
constexpr const char* kStandardInput = "-";

// "standard input" for "-", else the quoted path: the input as messages name it.
std::string describeInput(const std::string& path);

// Whether something is at the path. False only when the system says there is nothing (the path
// or a directory on it does not exist); any other failure to tell (no right to search a
// directory, a loop of links, an I/O error) is thrown as UnusableFile with the system's reason.
// role says what the file is for, e.g. "certificate file".
bool pathExists(const std::string& path, const std::string& role);

// Throws a usage ToolError unless the path names something that exists, and UnusableFile when
// it cannot be told or is a directory.
void requireFile(const std::string& path, const std::string& role);

// Also throws UnusableFile with the system's reason unless the file can be opened for reading.
void requireReadableFile(const std::string& path, const std::string& role);

// Hands the bytes of the file, or of standard input for "-", to take as they are read, until
// the end or until take answers false: a message of any size is read in little memory. Throws
// as requireFile, and UnusableFile naming the system's reason when the file cannot be opened or
// fails while it is read.
void readPieces(const std::string& path, const std::string& role, const ByteSink& take);

// All bytes of the file, or of standard input for "-", read as readPieces reads them. One longer
// than kMaxInputBytes is refused with a usage ToolError saying so as soon as that much is read
// (it holds no certificate, key or signature that tls1-cert takes).
std::string readBytes(const std::string& path, const std::string& role);

// The first kMaxInputBytes of a file the tool keeps (a pair's), or all of it when it is shorter:
// what the library itself parses of it. Opened without waiting (see openIfRegularFile): nothing
// when it is not a regular file, which the library takes as no file. Throws UnusableFile naming
// the system's reason when it cannot be opened or fails while it is read.
std::optional<std::string> readKeptFileStart(const std::string& path, const std::string& role);

// The Base64 signature text in the file (or standard input), without surrounding white space,
// so a file written by `tls1-cert sign > FILE` can be given as it is. Anything but one line of
// Base64 (empty, wrapped, binary, other text) is refused with a usage ToolError saying which.
std::string readSignature(const std::string& path);

}  // namespace tool
}  // namespace tls1
