// Setting the process's umask for a scope (POSIX only: Windows has no mode bits to mask).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace tls1 {
namespace test {

// The mask is process-wide; each test runs in a process of its own under ctest.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t m_previous;
};

}  // namespace test
}  // namespace tls1
