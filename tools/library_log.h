// The library's "tls" log lines, taken in by the tool so that a failure's cause is told once, in
// the tool's own line, rather than again in a log line with the library's source location.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <log4cplus/appender.h>

namespace tls1 {
namespace tool {

class LibraryLog {
  public:
    // Puts an appender that keeps the messages on "tls", in place of the logging component's
    // stderr default. Appenders that the user configured (TOBRISK_LOG_CONFIG) stay.
    LibraryLog();
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // The causes logged since the last call, oldest first, without the library's source location.
    std::vector<std::string> takeCauses();

    // takeCauses() joined by "; ", or `otherwise` when nothing was logged.
    std::string takeCause(const std::string& otherwise);

    struct Lines {
        std::mutex mutex;
        std::vector<std::string> causes;
    };

  private:
    std::shared_ptr<Lines> m_lines;
    log4cplus::SharedAppenderPtr m_appender;
};

}  // namespace tool
}  // namespace tls1
