// A limit on the size of every file this process writes, for a scope, so that a real write fails
// part way through (POSIX's RLIMIT_FSIZE; Windows has no such limit).
#pragma once

#include <cstdint>

namespace tls1 {
namespace test {

class FileSizeLimit {
  public:
    // Whether the platform has the limit; without it the constructor throws.
    static bool available() noexcept;

    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    std::uint64_t m_previous[2] = {0, 0};  // the soft and hard limits before
    void (*m_previousHandler)(int) = nullptr;
};

}  // namespace test
}  // namespace tls1
