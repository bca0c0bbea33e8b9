/*
 * Collects log events in memory and sets logger levels, each for a scope. LogCapture attaches its
 * appender to a logger; log4cplus then passes each event to append(), which stores it for lines()
 * to return. A mutex guards the stored lines, as events may come from several threads.
 */
#include "log_capture.h"

#include <log4cplus/spi/loggingevent.h>

namespace tls1 {
namespace test {

CapturingAppender::CapturingAppender() { setName(LOG4CPLUS_TEXT("test-capture")); }

// log4cplus needs this call in the derived destructor, while the overridden close() can still be
// reached.
CapturingAppender::~CapturingAppender() { destructorImpl(); }

void CapturingAppender::append(const log4cplus::spi::InternalLoggingEvent& event) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(CapturedLine{event.getLogLevel(),
                                   LOG4CPLUS_TSTRING_TO_STRING(event.getLoggerName()),
                                   LOG4CPLUS_TSTRING_TO_STRING(event.getMessage()),
                                   LOG4CPLUS_TSTRING_TO_STRING(event.getFile()), event.getLine()});
}

std::vector<CapturedLine> CapturingAppender::lines() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so a caller can go through it while other threads log.
    return m_lines;
}

LogCapture::LogCapture(const std::string& loggerName)
    : m_logger(log4cplus::Logger::getInstance(LOG4CPLUS_STRING_TO_TSTRING(loggerName))),
      // log4cplus' shared pointer is intrusive and takes ownership of the appender it is given.
      m_appender(new CapturingAppender()) {
    m_logger.addAppender(log4cplus::SharedAppenderPtr(m_appender.get()));
}

LogCapture::~LogCapture() {
    // A new shared pointer over the same raw pointer is sound because the count lives in the
    // appender; removal finds it by address.
    m_logger.removeAppender(log4cplus::SharedAppenderPtr(m_appender.get()));
}

LoggerThreshold::LoggerThreshold(log4cplus::LogLevel level, const std::string& loggerName)
    : m_logger(log4cplus::Logger::getInstance(LOG4CPLUS_STRING_TO_TSTRING(loggerName))),
      m_previous(m_logger.getLogLevel()) {
    // The old level was read in the initializer list, before this change.
    m_logger.setLogLevel(level);
}

LoggerThreshold::~LoggerThreshold() { m_logger.setLogLevel(m_previous); }

}  // namespace test
}  // namespace tls1
