/*
 * Gets a password from the first line of a file or from two matching entries at a terminal. Either
 * way an empty one ends in a usage error, so callers receive at least one character.
 */
#include "export_password.h"

#include <openssl/crypto.h>

#include "hidden_input.h"
#include "input_files.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

// Wipes the text it holds when it goes: a password lingers in no freed memory of the tool's.
class WipedText {
  public:
    explicit WipedText(std::string text) : m_text(std::move(text)) {}
    ~WipedText() { OPENSSL_cleanse(m_text.data(), m_text.size()); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    const std::string& text() const noexcept { return m_text; }

  private:
    std::string m_text;
};

std::string fromFile(const std::string& path) {
    WipedText whole(readBytes(path, "password file"));
    // Without a newline, find gives npos and the whole file is the line; "abc\r\nxyz" gives "abc"
    // once the carriage return below is dropped.
    std::string line = whole.text().substr(0, whole.text().find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested after the carriage return is gone, so a file starting with "\r\n" counts as empty
    // too.
    if (line.empty()) {
        throw ToolError("the password file " + describeInput(path) +
                            " starts with an empty line: an empty password protects nothing",
                        kUsageError);
    }
    return line;
}

std::string typed() {
    // Comes before the prompt, so a run without a terminal fails at once.
    if (!inputIsTerminal()) {
        throw ToolError(
            "no password: give --password-file FILE, or run this on a terminal to type it",
            kUsageError);
    }
    const WipedText first(readHiddenLine("Password for the PFX's key: "));
    if (first.text().empty()) {
        throw ToolError("the password typed is empty: an empty password protects nothing",
                        kUsageError);
    }
    const WipedText again(readHiddenLine("The same password again: "));
    // With no echo, a second typing is what reveals a slip in the first.
    if (again.text() != first.text()) {
        throw ToolError("the two passwords typed differ", kUsageError);
    }
    return first.text();
}

}  // namespace

// An empty path stands for no file given.
std::string exportPassword(const std::string& passwordFile) {
    return passwordFile.empty() ? typed() : fromFile(passwordFile);
}

}  // namespace tool
}  // namespace tls1
