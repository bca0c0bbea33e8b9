// Set-up of a component's log4cplus logger: where its lines go, their layout, its threshold.
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/tstring.h>

#include "tls1/logging/export.h"

namespace tobrisk_1 {
namespace log {

// Name of the environment variable that may name a log4cplus properties file. When it is set and
// nothing is configured yet, the first call configures log4cplus from that file (once per
// process). Set-user-ID and set-group-ID programs do not read it: their caller must not choose
// what they write where.
constexpr const char* kConfigEnvironmentVariable = "TOBRISK_LOG_CONFIG";

// Name of the appender this component adds when nobody else has configured log4cplus.
constexpr const char* kDefaultAppenderName = "tobrisk-default";

// Makes the logger `component` ready to write. Safe to call again and from several threads:
// a second call adds nothing. When the application has configured log4cplus itself (a line on
// this logger already reaches an appender), its configuration is left alone; otherwise the
// properties file named by TOBRISK_LOG_CONFIG is applied, and when that gives the logger no
// appender either, the default appender is added. It writes a line to stderr as
// "time LEVEL logger - message" only when no other appender receives that line, so an
// application that configures log4cplus later (in main()) gets each line once. The first call
// also lets children forked without exec leave through exit(): before each fork() it shuts
// log4cplus 2.0's thread pool down (its workers are not copied into the child, whose exit would
// wait for them) while no appender appends asynchronously; the pool is not started again, so
// asynchronous appenders are configured before the first fork. Never throws.
TOBRISK_LOG_API void configureComponentLogger(const log4cplus::tstring& component);

// Writes a line to a component's logger, as logger.forcedLog(level, message, file, line) does,
// but first finds out, outside log4cplus' locks, whether another appender than the default one
// receives it. The default appender then takes no other logger's lock while log4cplus holds this
// logger's: a thread that ends the process from an appender of an ancestor (holding that one's
// lock while log4cplus' shutdown takes every logger's) never waits for this line.
TOBRISK_LOG_API void writeComponentLine(const log4cplus::Logger& logger, log4cplus::LogLevel level,
                                        const log4cplus::tstring& message, const char* file,
                                        int line);

}  // namespace log
}  // namespace tobrisk_1
