#include "library_log.h"

#include <utility>

#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

namespace tls1 {
namespace tool {
namespace {

constexpr const log4cplus::tchar* kComponent = LOG4CPLUS_TEXT("tls");
constexpr const log4cplus::tchar* kAppenderName = LOG4CPLUS_TEXT("tls1-cert");

// The library ends each line with ", at file: <source>:<line>"; the user needs the cause alone.
std::string causeOf(const log4cplus::tstring& message) {
    std::string text = LOG4CPLUS_TSTRING_TO_STRING(message);
    const std::size_t location = text.rfind(", at file: ");
    if (location != std::string::npos) text.erase(location);
    return text;
}

class KeepingAppender : public log4cplus::Appender {
  public:
    explicit KeepingAppender(std::shared_ptr<LibraryLog::Lines> lines)
        : m_lines(std::move(lines)) {}
    ~KeepingAppender() override { destructorImpl(); }
    void close() override {}

  protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        const std::lock_guard<std::mutex> lock(m_lines->mutex);
        m_lines->causes.push_back(causeOf(event.getMessage()));
    }

  private:
    std::shared_ptr<LibraryLog::Lines> m_lines;
};

}  // namespace

LibraryLog::LibraryLog() : m_lines(std::make_shared<Lines>()) {
    log4cplus::Logger logger = log4cplus::Logger::getInstance(kComponent);
    // The logging component's stderr appender stays: it writes only lines that no other appender
    // receives, and this one receives them all.
    // log4cplus' shared pointer is intrusive and takes ownership of the appender it is given.
    m_appender = log4cplus::SharedAppenderPtr(new KeepingAppender(m_lines));
    m_appender->setName(kAppenderName);
    logger.addAppender(m_appender);
}

LibraryLog::~LibraryLog() { log4cplus::Logger::getInstance(kComponent).removeAppender(m_appender); }

std::vector<std::string> LibraryLog::takeCauses() {
    const std::lock_guard<std::mutex> lock(m_lines->mutex);
    return std::exchange(m_lines->causes, {});
}

std::string LibraryLog::takeCause(const std::string& otherwise) {
    std::string joined;
    for (const std::string& cause : takeCauses()) joined += (joined.empty() ? "" : "; ") + cause;
    return joined.empty() ? otherwise : joined;
}

}  // namespace tool
}  // namespace tls1
