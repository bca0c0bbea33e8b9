// A real log4cplus appender on the "tls" logger that keeps every line written while it is attached.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>

namespace tls1 {
namespace test {

struct CapturedLine {
    int level;
    std::string logger;
    std::string message;
    std::string file;
    int line;
};

class CapturingAppender : public log4cplus::Appender {
  public:
    CapturingAppender();
    ~CapturingAppender() override;
    void close() override {}
    std::vector<CapturedLine> lines() const;

  protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override;

  private:
    mutable std::mutex m_mutex;
    std::vector<CapturedLine> m_lines;
};

// Attaches a capturing appender to the named logger for the scope's life ("" is the root logger).
class LogCapture {
  public:
    explicit LogCapture(const std::string& loggerName = "tls");
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedLine> lines() const { return m_appender->lines(); }

  private:
    log4cplus::Logger m_logger;
    log4cplus::helpers::SharedObjectPtr<CapturingAppender> m_appender;
};

// Sets the named logger's threshold for the scope's life (e.g. above ERROR to turn "tls" off).
class LoggerThreshold {
  public:
    LoggerThreshold(log4cplus::LogLevel level, const std::string& loggerName = "tls");
    ~LoggerThreshold();
    LoggerThreshold(const LoggerThreshold&) = delete;
    LoggerThreshold& operator=(const LoggerThreshold&) = delete;

  private:
    log4cplus::Logger m_logger;
    log4cplus::LogLevel m_previous;
};

}  // namespace test
}  // namespace tls1
