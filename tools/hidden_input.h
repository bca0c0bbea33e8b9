// A line typed on the terminal without showing it: how a password is asked for.
#pragma once

#include <cstddef>
#include <string>

namespace tls1 {
namespace tool {

// The most of a typed line that is taken; a longer one is refused.
constexpr std::size_t kMaxHiddenLineBytes = 1024;

// Whether standard input is a terminal (a console on Windows) that the user can be asked on.
bool inputIsTerminal();

// One line typed on standard input's terminal after the prompt (written to stderr), its echo
// off while it is typed; without its line end. Throws a usage ToolError when it cannot be read
// or is longer than kMaxHiddenLineBytes. The platform's code is in hidden_input_posix.cpp and
// hidden_input_win.cpp.
std::string readHiddenLine(const std::string& prompt);

}  // namespace tool
}  // namespace tls1
