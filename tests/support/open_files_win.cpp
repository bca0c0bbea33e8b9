/*
 * Opens and renames files by their wide native names, so no conversion to a narrow code page is
 * involved. HeldFile keeps a C stream open for its lifetime, and replaceFile() retries a rename
 * that such a handle may block.
 */
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "open_files.h"

namespace tls1 {
namespace test {

HeldFile::HeldFile(const boost::filesystem::path& path) : m_file(_wfopen(path.c_str(), L"rb")) {
    if (m_file == nullptr) throw std::runtime_error("cannot open " + path.string());
}

HeldFile::~HeldFile() { std::fclose(m_file); }

void replaceFile(const boost::filesystem::path& from, const boost::filesystem::path& to) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // Read at once, before another call can overwrite it.
        const DWORD error = GetLastError();
        // Only these two errors can mean that the file is held open; any other ends the wait at
        // once. The deadline is looked at after a failed attempt, so at least one rename is tried.
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("cannot replace " + to.string() + ": error " +
                                     std::to_string(error));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace test
}  // namespace tls1
