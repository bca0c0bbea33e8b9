/*
 * Lowers the process's soft file size limit for a scope; the destructor restores both the limit
 * and the earlier SIGXFSZ handling.
 */
#include <sys/resource.h>

#include <csignal>

#include "file_size_limit.h"

namespace tls1 {
namespace test {

bool FileSizeLimit::available() noexcept { return true; }

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    // Set before the limit is lowered, because the signal's default action ends the process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);  // fail with EFBIG instead
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previous[0] = limit.rlim_cur;
    m_previous[1] = limit.rlim_max;
    // The hard limit stays as it was, since an unprivileged process could not raise it again
    // afterwards.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    const rlimit previous{static_cast<rlim_t>(m_previous[0]), static_cast<rlim_t>(m_previous[1])};
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, m_previousHandler);
}

}  // namespace test
}  // namespace tls1
