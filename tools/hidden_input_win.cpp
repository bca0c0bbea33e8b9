#include <windows.h>

#include <iostream>

#include "hidden_input.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

[[noreturn]] void failReading() {
    throw ToolError(
        "cannot read the password from the console (error " + std::to_string(GetLastError()) + ")",
        kUsageError);
}

// The console's echo off for its lifetime.
class EchoOff {
  public:
    EchoOff() : m_input(GetStdHandle(STD_INPUT_HANDLE)) {
        if (!GetConsoleMode(m_input, &m_saved)) failReading();
        if (!SetConsoleMode(m_input, m_saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
            failReading();
        }
    }
    ~EchoOff() { SetConsoleMode(m_input, m_saved); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    HANDLE m_input;
    DWORD m_saved = 0;
};

}  // namespace

bool inputIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::string readHiddenLine(const std::string& prompt) {
    std::string line;
    {
        // Off before the prompt is shown, so that nothing typed after it is echoed.
        const EchoOff echoOff;
        std::cerr << prompt << std::flush;
        // The console hands the line over once Enter is pressed, with its CR LF.
        char buffer[kMaxHiddenLineBytes + 3];
        DWORD count = 0;
        if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr)) {
            failReading();
        }
        line.assign(buffer, count);
    }
    std::cerr << "\n";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.size() > kMaxHiddenLineBytes) {
        throw ToolError(
            "the password typed is longer than " + std::to_string(kMaxHiddenLineBytes) + " bytes",
            kUsageError);
    }
    return line;
}

}  // namespace tool
}  // namespace tls1
