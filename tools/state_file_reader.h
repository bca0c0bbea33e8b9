// The system's half of readStateFile: one open that follows no link and never blocks.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tls1 {
namespace tool {

class StateFileReader {
  public:
    enum class Opened { kFile, kMissing, kLink, kFailed };

    explicit StateFileReader(const std::string& path);
    ~StateFileReader();
    StateFileReader(const StateFileReader&) = delete;
    StateFileReader& operator=(const StateFileReader&) = delete;

    Opened opened() const noexcept { return m_opened; }
    // A plain file on disk: no directory, FIFO, device or socket.
    bool isRegularFile() const;
    // Appends up to `limit` bytes; false on a read error, reason() then says why.
    bool read(std::string& bytes, std::size_t limit);
    // The system's reason for the last failure.
    const std::string& reason() const noexcept { return m_reason; }

  private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    Opened m_opened = Opened::kFailed;
    std::string m_reason;
};

}  // namespace tool
}  // namespace tls1
