// Reading standard input as bytes, with the system's reason when it cannot be read.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

// All bytes of standard input, untranslated. Throws a usage ToolError naming the system's reason
// when it cannot be read (closed, a directory, an I/O error): such an input is no empty message.
std::string readStandardInput();

}  // namespace tool
}  // namespace tls1
