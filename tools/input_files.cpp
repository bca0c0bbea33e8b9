/*
 * Checks and reads the tool's input files, turning each failure into an error that names the file.
 * Reading goes through one loop that hands pieces to a callback, which can stop it early; the
 * bounded readers use that to cap what they hold in memory. Paths given by the user are first
 * checked for existence and for being a directory, while a kept file is opened directly and may
 * turn out not to be a regular file. Signatures are read whole, trimmed and then checked as text.
 */
#include "input_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <boost/filesystem/operations.hpp>

#include "owned_file.h"
#include "standard_input.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

OwnedFile openForReading(const std::string& path, const std::string& role) {
    // Cleared so that the message below cannot report an error left by an earlier call.
    errno = 0;
    OwnedFile file = openFile(path, "rb");
    if (!file) {
        throw UnusableFile("cannot read " + role + " " + quoted(path) + ": " +
                           std::strerror(errno));
    }
    return file;
}

// Hands the opened file's bytes to take, as readPieces does.
void readOpenedFile(std::FILE* file, const std::string& path, const std::string& role,
                    const ByteSink& take) {
    char buffer[65536];
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file);
        // A refusal by take ends the reading as a success, before the stream's error state is
        // looked at.
        if (count > 0 && !take(buffer, count)) return;
        // fread comes back short only at the end or on an error, so a full buffer means there may
        // be more: 100000 bytes arrive as 65536, then 34464, and the short count leads to the
        // error check.
        if (count == sizeof buffer) continue;
        if (std::ferror(file)) {
            throw UnusableFile("cannot read " + role + " " + quoted(path) + ": " +
                               std::strerror(errno));
        }
        return;
    }
}

// At most `limit` bytes of the file, the reading stopped there.
std::string readUpTo(const std::string& path, const std::string& role, std::size_t limit) {
    std::string bytes;
    readPieces(path, role, [&](const char* piece, std::size_t count) {
        // The size stays below limit whenever this runs, because the reading stops once it is
        // reached; so the subtraction cannot wrap for a limit above zero.
        bytes.append(piece, std::min(count, limit - bytes.size()));
        return bytes.size() < limit;
    });
    return bytes;
}

bool isBase64Byte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '+' || byte == '/';
}

bool isTextByte(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x7f) || byte == '\t' || byte == '\r' || byte == '\n';
}

// Base64 in groups of four, padded with at most two '=' at the very end.
bool isBase64Line(const std::string& text) {
    // For "QUI=" the last other character is at index 2, so padding is 4 - 2 - 1 = 1. For "===="
    // the search finds nothing, the unsigned sum wraps round to 4, and the text is refused. An '='
    // further in fails the character check. Empty text passes, so the caller must rule it out
    // first.
    if (text.size() % 4 != 0) return false;
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    if (padding > 2) return false;
    return std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding),
                       [](char byte) { return isBase64Byte(static_cast<unsigned char>(byte)); });
}

}  // namespace

std::string describeInput(const std::string& path) {
    return path == kStandardInput ? "standard input" : quoted(path);
}

bool pathExists(const std::string& path, const std::string& role) {
    if (path.empty()) return false;
    boost::system::error_code error;
    // Follows symbolic links, so a link whose target does not exist counts as nothing there.
    boost::filesystem::status(path, error);
    if (!error) return true;
    if (error == boost::system::errc::no_such_file_or_directory) return false;
    throw UnusableFile("cannot read " + role + " " + quoted(path) + ": " + error.message());
}

void requireFile(const std::string& path, const std::string& role) {
    if (!pathExists(path, role)) {
        throw ToolError(role + " " + quoted(path) + " does not exist", kUsageError);
    }
    boost::system::error_code error;
    // Some systems let a directory be opened for reading and fail only at the read, so it is
    // refused here with a clearer message.
    if (boost::filesystem::is_directory(path, error)) {
        throw UnusableFile(role + " " + quoted(path) + " is a directory");
    }
}

void requireReadableFile(const std::string& path, const std::string& role) {
    requireFile(path, role);
    // Only the attempt matters: the opened file is dropped at once.
    openForReading(path, role);
}

void readPieces(const std::string& path, const std::string& role, const ByteSink& take) {
    if (path == kStandardInput) return readStandardInput(take);
    requireFile(path, role);
    const OwnedFile file = openForReading(path, role);
    readOpenedFile(file.get(), path, role, take);
}

std::string readBytes(const std::string& path, const std::string& role) {
    // One byte over the cap tells a file of exactly 4194304 bytes, which is accepted, from a
    // longer one, without reading the rest.
    std::string bytes = readUpTo(path, role, kMaxInputBytes + 1);
    if (bytes.size() > kMaxInputBytes) {
        const std::string name =
            path == kStandardInput ? "standard input" : role + " " + quoted(path);
        throw ToolError(name + " is larger than " + std::to_string(kMaxInputBytes >> 20) +
                            " MiB, the most tls1-cert reads of a " + role,
                        kUsageError);
    }
    return bytes;
}

std::optional<std::string> readKeptFileStart(const std::string& path, const std::string& role) {
    errno = 0;
    const std::optional<OwnedFile> file = openIfRegularFile(path);
    // Two levels of emptiness: no value means it is not a regular file, while a value holding a
    // null file means the opening failed.
    if (!file) return std::nullopt;
    if (!*file) {
        throw UnusableFile("cannot read " + role + " " + quoted(path) + ": " +
                           std::strerror(errno));
    }
    std::string bytes;
    readOpenedFile(file->get(), path, role, [&bytes](const char* piece, std::size_t count) {
        // Unlike readBytes, this cuts a longer file at the cap without an error.
        bytes.append(piece, std::min(count, kMaxInputBytes - bytes.size()));
        return bytes.size() < kMaxInputBytes;
    });
    return bytes;
}

std::string readSignature(const std::string& path) {
    const std::string text = readBytes(path, "signature file");
    const std::string where = "the signature in " + describeInput(path);
    const char* const whiteSpace = " \t\r\n";
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string::npos) throw ToolError(where + " is empty", kUsageError);
    // The check above found a character that is not white space, so the search from the end finds
    // one too. " QUJD\r\n" has its first at 1 and its last at 4, giving 4 characters.
    std::string signature = text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
    if (!std::all_of(signature.begin(), signature.end(),
                     [](char byte) { return isTextByte(static_cast<unsigned char>(byte)); })) {
        throw ToolError(where + " is binary data, not one line of Base64 text", kUsageError);
    }
    // The ends are trimmed, so a newline counted here lies inside the text. This comes before the
    // Base64 check, which would refuse wrapped text too but with a vaguer message.
    const auto lines = std::count(signature.begin(), signature.end(), '\n') + 1;
    if (lines > 1) {
        throw ToolError(where + " is wrapped over " + std::to_string(lines) +
                            " lines; it must be one line of Base64 text",
                        kUsageError);
    }
    if (!isBase64Line(signature)) {
        throw ToolError(where + " is not one line of Base64 text", kUsageError);
    }
    return signature;
}

}  // namespace tool
}  // namespace tls1
