#include "default_appender.h"

#include <memory>

#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>

namespace tobrisk_1 {
namespace log {

namespace {

// -1: not decided; 0 or 1: whether the next line reaches another appender.
thread_local int g_nextLineReachesAnother = -1;

}  // namespace

void decideNextLine(bool reachesAnother) noexcept {
    g_nextLineReachesAnother = reachesAnother ? 1 : 0;
}

void forgetNextLine() noexcept { g_nextLineReachesAnother = -1; }

bool reachesAnAppender(const log4cplus::Logger& logger, const log4cplus::Appender* except) {
    // The walk log4cplus makes for each line: the logger, then its parents while additive.
    for (log4cplus::Logger current = logger;; current = current.getParent()) {
        for (const auto& appender : current.getAllAppenders()) {
            if (appender.get() != except) return true;
        }
        if (!current.getAdditivity() ||
            current.getName() == log4cplus::Logger::getRoot().getName()) {
            return false;
        }
    }
}

DefaultAppender::DefaultAppender(log4cplus::Logger logger)
    : m_logger(std::move(logger)),
      // log4cplus' shared pointer is intrusive and takes ownership of the appender it is given.
      m_stderr(new log4cplus::ConsoleAppender(/*logToStdErr=*/true, /*immediateFlush=*/true)) {
    m_stderr->setLayout(std::make_unique<log4cplus::PatternLayout>(
        LOG4CPLUS_TEXT("%D{%Y-%m-%d %H:%M:%S.%q} %-5p %c - %m%n")));
}

DefaultAppender::~DefaultAppender() { destructorImpl(); }

void DefaultAppender::close() {
    m_stderr->close();
    closed = true;
}

void DefaultAppender::append(const log4cplus::spi::InternalLoggingEvent& event) {
    const int decided = g_nextLineReachesAnother;
    forgetNextLine();
    // Otherwise (a line the application wrote itself): log4cplus holds the logger's appender
    // list while it calls us; its lock is recursive, so the list can be read again here.
    if (decided >= 0 ? decided == 1 : reachesAnAppender(m_logger, this)) return;
    m_stderr->doAppend(event);
}

}  // namespace log
}  // namespace tobrisk_1
