// The stderr appender a component gets when nobody has configured log4cplus for it.
#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>

namespace tobrisk_1 {
namespace log {

// True when a line written to `logger` reaches an appender other than `except`: one of its own
// or, while additivity holds, one of its ancestors' up to the root logger.
bool reachesAnAppender(const log4cplus::Logger& logger, const log4cplus::Appender* except);

// Writes "time LEVEL logger - message" to stderr, but only the lines that no other appender
// receives. An application may configure log4cplus after the component was set up (typically in
// main(), after its libraries were loaded); from then on its appenders alone get the lines.
// Whether a line about to be written on this thread reaches another appender than the default
// one, found before it is written (writeComponentLine): the default appender then asks nothing of
// log4cplus while it appends. Given to the next line the default appender gets on this thread.
void decideNextLine(bool reachesAnother) noexcept;
void forgetNextLine() noexcept;

class DefaultAppender : public log4cplus::Appender {
  public:
    // `logger` is the one this appender is attached to.
    explicit DefaultAppender(log4cplus::Logger logger);
    ~DefaultAppender() override;
    void close() override;

  protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override;

  private:
    const log4cplus::Logger m_logger;
    const log4cplus::SharedAppenderPtr m_stderr;
};

}  // namespace log
}  // namespace tobrisk_1
