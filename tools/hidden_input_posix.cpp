#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "hidden_input.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

[[noreturn]] void failReading(int error) {
    throw ToolError(
        std::string("cannot read the password from the terminal: ") + std::strerror(error),
        kUsageError);
}

// The terminal's echo off for its lifetime; what was typed before is dropped, as it was shown.
class EchoOff {
  public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0) failReading(errno);
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) failReading(errno);
    }
    ~EchoOff() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    termios m_saved{};
};

}  // namespace

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::string readHiddenLine(const std::string& prompt) {
    std::string line;
    {
        // Off before the prompt is shown, so that nothing typed after it is echoed.
        const EchoOff echoOff;
        std::cerr << prompt << std::flush;
        for (;;) {
            char byte;
            const ssize_t count = read(STDIN_FILENO, &byte, 1);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) failReading(errno);
            if (count == 0 || byte == '\n') break;
            if (line.size() == kMaxHiddenLineBytes) {
                throw ToolError("the password typed is longer than " +
                                    std::to_string(kMaxHiddenLineBytes) + " bytes",
                                kUsageError);
            }
            line += byte;
        }
    }
    // The line end typed was not shown either.
    std::cerr << "\n";
    return line;
}

}  // namespace tool
}  // namespace tls1
