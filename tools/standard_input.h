// Reading standard input as bytes, with the system's reason when it cannot be read.
#pragma once

#include <cstddef>
#include <functional>

namespace tls1 {
namespace tool {

// Takes each piece of bytes as it is read; false stops the reading there.
using ByteSink = std::function<bool(const char* bytes, std::size_t count)>;

// Hands the bytes of standard input, untranslated, to take as they are read, until its end or
// until take answers false. Throws a usage ToolError naming the system's reason when it cannot
// be read (closed, a directory, an I/O error): such an input is no empty message.
void readStandardInput(const ByteSink& take);

}  // namespace tool
}  // namespace tls1
